#include "tessil_crypto/hex.hpp"

#include <cassert>

#include "json/utf8.hpp"
#include "tessil_contracts/hex_digits.hpp"

namespace tessil_crypto {
namespace {

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string to_hex(std::span<const std::uint8_t> bytes) {
  std::string out;
  append_hex(out, bytes);
  return out;
}

void write_hex(char* out, std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t b : bytes) {
    tessil_contracts::write_hex_byte(out, b);
    out += 2;
  }
}

void append_hex(std::string& out, std::span<const std::uint8_t> bytes) {
  // Hashes and keys are written with every record of a run: one resize, then
  // plain stores, instead of a growth check per character.
  // The length is returned as computed: g++ 12's library may pass the
  // operation a larger size than asked for.
  const std::size_t at = out.size();
  const std::size_t length = at + 2 * bytes.size();
  out.resize_and_overwrite(length, [&](char* data, std::size_t) {
    write_hex(data + at, bytes);
    return length;
  });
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
