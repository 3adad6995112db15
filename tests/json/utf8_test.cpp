#include "json/utf8.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace json::utf8 {
namespace {

std::size_t length_at_start(const std::string& bytes) {
  return sequence_length(bytes.data(), bytes.data() + bytes.size());
}

TEST(Utf8Test, MeasuresWellFormedSequencesAndRefusesTheRest) {
  const struct {
    const char* label;
    std::string bytes;
    std::size_t length;
  } cases[] = {
      {"ASCII", "a", 1},
      {"two bytes", "\xc3\xa9", 2},
      {"three bytes", "\xe2\x80\x83", 3},
      {"four bytes", "\xf0\x9f\x98\x80", 4},
      {"lone continuation byte", "\x80", 0},
      {"overlong two bytes", "\xc0\xaf", 0},
      {"overlong three bytes", "\xe0\x80\xaf", 0},
      {"surrogate", "\xed\xa0\x80", 0},
      {"above U+10FFFF", "\xf4\x90\x80\x80", 0},
      {"truncated", "\xe2\x80", 0},
      {"continuation missing", "\xe2\x80\x41", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(length_at_start(c.bytes), c.length);
  }
}

TEST(Utf8Test, IllFormedLengthTakesTheLongestStartOfASequence) {
  const struct {
    const char* label;
    std::string bytes;
    std::size_t length;
  } cases[] = {
      {"lone continuation byte", "\x80\x80", 1},
      {"byte that never leads", "\xff\x80", 1},
      {"lead at the end", "\xe2", 1},
      {"second byte out of range", "\xe0\x80\x80", 1},
      {"surrogate", "\xed\xa0\x80", 1},
      {"above U+10FFFF", "\xf4\x90\x80\x80", 1},
      {"three-byte start cut short", "\xe2\x80", 2},
      {"three-byte start before ASCII", "\xe2\x80\x41", 2},
      {"four-byte start of three", "\xf0\x9f\x98\x41", 3},
      {"four-byte start of two", "\xf0\x9f\x41", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(length_at_start(c.bytes), 0u);
    EXPECT_EQ(ill_formed_length(c.bytes.data(), c.bytes.data() + c.bytes.size()), c.length);
  }
}

TEST(Utf8Test, WhiteSpaceIsUnicodesWhiteSpaceProperty) {
  for (const std::uint32_t c : {0x09u, 0x0Au, 0x0Du, 0x20u, 0x85u, 0xA0u, 0x1680u, 0x2000u, 0x200Au,
                                0x2028u, 0x2029u, 0x202Fu, 0x205Fu, 0x3000u}) {
    EXPECT_TRUE(is_white_space(c)) << c;
  }
  for (const std::uint32_t c : {0x00u, 0x08u, 0x0Eu, 0x41u, 0x180Eu, 0x200Bu, 0xFEFFu}) {
    EXPECT_FALSE(is_white_space(c)) << c;
  }
}

TEST(Utf8Test, TrimsWhiteSpaceAtBothEnds) {
  const struct {
    const char* label;
    std::string text;
    std::string trimmed;
  } cases[] = {
      {"nothing to trim", "a b", "a b"},
      {"ASCII blanks and line breaks", " \t\r\na b\n ", "a b"},
      {"Unicode spaces", "\u3000\u2000a\u00a0\u2028", "a"},
      {"only white space", " \u3000\n", ""},
      {"empty", "", ""},
      {"a character ending in a continuation byte stays", "\u00e9 ", "\u00e9"},
      {"not UTF-8: returned as it is", " \xff ", " \xff "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(trim_white_space(c.text), c.trimmed);
  }
}

}  // namespace
}  // namespace json::utf8
