#include "tessil_crypto/hex.hpp"

#include <cassert>

#include "json/utf8.hpp"

namespace tessil_crypto {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string to_hex(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(2 * bytes.size());
  for (const std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

std::expected<void, HexFault> decode_hex(std::string_view text, std::span<std::uint8_t> out) {
  assert(text.size() == 2 * out.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::string_view pair = text.substr(2 * i, 2);
    const int high = digit_value(pair[0]);
    const int low = digit_value(pair[1]);
    if (high < 0 || low < 0) {
      const HexFaultKind kind =
          json::utf8::is_valid(pair) ? HexFaultKind::NotHexDigits : HexFaultKind::SplitCharacter;
      return std::unexpected(HexFault{kind, pair});
    }
    out[i] = static_cast<std::uint8_t>((high << 4) | low);
  }
  return {};
}

}  // namespace tessil_crypto
