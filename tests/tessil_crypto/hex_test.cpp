/*
 * Checks the hex helpers. to_hex and append_hex write two lower-case digits per byte, in byte
 * order. decode_hex fills a caller's byte buffer from digits of either case. On failure it reports
 * the kind of the first bad pair and that pair's raw bytes.
 */
#include "tessil_crypto/hex.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tessil_crypto {
namespace {

TEST(HexTest, WritesTwoLowerCaseDigitsPerByteInOrder) {
  const std::vector<std::uint8_t> bytes = {0x00, 0x0f, 0xa5, 0xff, 0x10};
  EXPECT_EQ(to_hex(bytes), "000fa5ff10");
  EXPECT_EQ(to_hex({}), "");
  // Lengths around the string's own buffer and its first growth: the text
  // ends exactly after its digits.
  for (const std::size_t length : {7u, 8u, 15u, 16u, 40u}) {
    // The expected text keeps the leading "x", so append_hex must add after existing content.
    // Length 7 gives "x" plus 14 digits, 15 characters in all.
    std::string expected = "x";
    for (std::size_t i = 0; i < length; ++i) expected += "ab";
    std::string text = "x";
    append_hex(text, std::vector<std::uint8_t>(length, 0xab));
    EXPECT_EQ(text, expected);
  }
}

TEST(HexTest, DecodesDigitsOfEitherCase) {
  std::array<std::uint8_t, 4> out{};
  ASSERT_TRUE(decode_hex("00fFaB19", out).has_value());
  EXPECT_EQ(out, (std::array<std::uint8_t, 4>{0x00, 0xff, 0xab, 0x19}));
}

TEST(HexTest, DecodingReportsTheFirstBadPair) {
  // Pairs are cut by bytes, not characters. In "00é0000", é's two bytes make up the second pair,
  // so the fault is NotHexDigits. In "0é00000", the first pair ends inside é, so the fault is
  // SplitCharacter. A lone 0xff byte is also reported as SplitCharacter.
  const struct {
    const char* label;
    std::string text;  // 8 bytes
    HexFaultKind kind;
    std::string pair;
  } cases[] = {
      {"letter beyond f", "00g10000", HexFaultKind::NotHexDigits, "g1"},
      {"sign", "-1000000", HexFaultKind::NotHexDigits, "-1"},
      {"space", "0000 000", HexFaultKind::NotHexDigits, " 0"},
      {"two-byte character filling a pair", "00é0000", HexFaultKind::NotHexDigits, "é"},
      {"pair cuts a two-byte character", "0é00000", HexFaultKind::SplitCharacter, "0\xc3"},
      {"pair cuts a three-byte character", "00€000", HexFaultKind::SplitCharacter, "\xe2\x82"},
      {"byte that is not UTF-8", std::string(1, '\xff') + "0000000", HexFaultKind::SplitCharacter,
       std::string(1, '\xff') + "0"},
      {"earlier fault wins", "zz0é000", HexFaultKind::NotHexDigits, "zz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Four output bytes match the 8-byte texts, so only a bad pair can make decoding fail.
    std::array<std::uint8_t, 4> out{};
    const auto decoded = decode_hex(c.text, out);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().kind, c.kind);
    EXPECT_EQ(decoded.error().pair, c.pair);
  }
}

TEST(HexTest, TakesExactlyTheDigitsOfEitherCase) {
  for (const char c : std::string("0123456789abcdefABCDEF")) {
    std::array<std::uint8_t, 1> out{};
    EXPECT_TRUE(decode_hex(std::string{c, c}, out).has_value()) << c;
  }
  // The explicit length 10 keeps the trailing NUL. '/', ':', '@' and '`' lie just outside the
  // ASCII digit and letter ranges.
  for (const char c : std::string("gG/:@`xX \0", 10)) {
    std::array<std::uint8_t, 1> out{};
    const auto decoded = decode_hex(std::string{'0', c}, out);
    ASSERT_FALSE(decoded.has_value()) << c;
    EXPECT_EQ(decoded.error().kind, HexFaultKind::NotHexDigits) << c;
  }
}

}  // namespace
}  // namespace tessil_crypto
