#include "tessil_contracts/ids.hpp"

#include <vector>

#include "json/quoted.hpp"
#include "json/utf8.hpp"
#include "tessil_contracts/hex_digits.hpp"

namespace tessil_contracts {
namespace {

constexpr std::uint8_t kNotHex = 0xFF;

constexpr std::array<std::uint8_t, 256> kHexValue = [] {
  std::array<std::uint8_t, 256> table{};
  table.fill(kNotHex);
  for (int i = 0; i < 10; ++i) table['0' + i] = static_cast<std::uint8_t>(i);
  for (int i = 0; i < 6; ++i) {
    table['a' + i] = static_cast<std::uint8_t>(10 + i);
    table['A' + i] = static_cast<std::uint8_t>(10 + i);
  }
  return table;
}();

constexpr std::string_view kUrnPrefix = "urn:uuid:";

// Where each byte's two digits start, in the plain and the hyphenated form.
constexpr std::array<std::uint8_t, 16> kPlainOffsets = {0,  2,  4,  6,  8,  10, 12, 14,
                                                        16, 18, 20, 22, 24, 26, 28, 30};
constexpr std::array<std::uint8_t, 16> kHyphenatedOffsets = {0,  2,  4,  6,  9,  11, 14, 16,
                                                             19, 21, 24, 26, 28, 30, 32, 34};

bool is_hyphen_position(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

bool has_hyphens(const char* p) {
  return p[8] == '-' && p[13] == '-' && p[18] == '-' && p[23] == '-';
}

// Decodes the 32 digits at the given offsets. Faults are gathered without
// branching and checked once at the end, and the offsets are compile-time
// constants so the loop unrolls: ids are read by the million.
template <const std::array<std::uint8_t, 16>& kOffsets>
bool decode(const char* p, std::array<std::uint8_t, 16>& out) {
  std::uint8_t fault = 0;
#pragma GCC unroll 16
  for (std::size_t i = 0; i < 16; ++i) {
    const std::uint8_t high = kHexValue[static_cast<unsigned char>(p[kOffsets[i]])];
    const std::uint8_t low = kHexValue[static_cast<unsigned char>(p[kOffsets[i] + 1])];
    fault |= high | low;
    out[i] = static_cast<std::uint8_t>((high << 4) | low);
  }
  return (fault & 0xF0) == 0;
}

void write_text(const std::array<std::uint8_t, 16>& bytes, char* out) {
  // Where each byte's two digits go in the hyphenated form.
  static constexpr std::array<std::uint8_t, 16> kAt{0,  2,  4,  6,  9,  11, 14, 16,
                                                     19, 21, 24, 26, 28, 30, 32, 34};
  for (std::size_t i = 0; i < 16; ++i) write_hex_byte(out + kAt[i], bytes[i]);
  out[8] = out[13] = out[18] = out[23] = '-';
}

// The precise fault of a text the fast path refused. Positions and lengths
// count characters, not bytes, so a stray non-ASCII character is reported as
// the character it is.
std::string describe_fault(std::string_view text) {
  std::vector<std::string_view> chars;
  for (const char* p = text.data(); p != text.data() + text.size();) {
    std::size_t length = json::utf8::sequence_length(p, text.data() + text.size());
    if (length == 0) length = 1;
    chars.emplace_back(p, length);
    p += length;
  }
  const std::size_t count = chars.size();
  if (count != 32 && count != 36 && count != 38 && count != 45) {
    return "invalid length: expected 32, 36, 38 or 45 characters, found " + std::to_string(count);
  }

  std::size_t body = 0;
  if (count == 45) {
    body = kUrnPrefix.size();
    const std::string_view prefix(chars[0].data(),
                                  static_cast<std::size_t>(chars[body].data() - chars[0].data()));
    if (prefix != kUrnPrefix) {
      return "invalid prefix: expected `urn:uuid:`, found " + json::quoted(prefix);
    }
  } else if (count == 38) {
    body = 1;
  }
  const bool hyphenated = count != 32;
  for (std::size_t i = 0; i < count; ++i) {
    std::string_view expected = "a hexadecimal digit";
    bool fits = false;
    if (count == 38 && i == 0) {
      expected = "`{`";
      fits = chars[i] == "{";
    } else if (count == 38 && i == 37) {
      expected = "`}`";
      fits = chars[i] == "}";
    } else if (i < body) {
      fits = true;  // the prefix, checked above
    } else if (hyphenated && is_hyphen_position(i - body)) {
      expected = "`-`";
      fits = chars[i] == "-";
    } else {
      fits = chars[i].size() == 1 && kHexValue[static_cast<unsigned char>(chars[i][0])] != kNotHex;
    }
    if (!fits) {
      return "invalid character: expected " + std::string(expected) + ", found " +
             json::quoted(chars[i]) + " at index " + std::to_string(i);
    }
  }
  return "invalid UUID";  // unreachable: the fast path accepts every text that passes the above
}

}  // namespace

std::expected<Uuid, std::string> Uuid::parse(std::string_view text) {
  std::array<std::uint8_t, 16> bytes;
  const char* p = text.data();
  bool ok = false;
  switch (text.size()) {
    case 32:
      ok = decode<kPlainOffsets>(p, bytes);
      break;
    case 36:
      ok = has_hyphens(p) && decode<kHyphenatedOffsets>(p, bytes);
      break;
    case 38:
      ok = p[0] == '{' && p[37] == '}' && has_hyphens(p + 1) &&
           decode<kHyphenatedOffsets>(p + 1, bytes);
      break;
    case 45:
      ok = text.starts_with(kUrnPrefix) && has_hyphens(p + kUrnPrefix.size()) &&
           decode<kHyphenatedOffsets>(p + kUrnPrefix.size(), bytes);
      break;
    default:
      break;
  }
  if (ok) return Uuid(bytes);
  return std::unexpected(describe_fault(text));
}

ShortText<Uuid::kTextLength> Uuid::text() const {
  ShortText<kTextLength> text;
  write_text(bytes_, text.data());
  text.set_size(kTextLength);
  return text;
}

}  // namespace tessil_contracts
