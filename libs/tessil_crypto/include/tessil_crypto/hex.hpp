#pragma once
// Hexadecimal text of byte strings. The system writes lower-case digits and
// reads digits of either case.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace tessil_crypto {

// The bytes as two lower-case hexadecimal digits each, first byte first.
std::string to_hex(std::span<const std::uint8_t> bytes);
// Appends the same text to `out`.
// Writes 2 * bytes.size() lower-case hexadecimal digits at `out`.
void write_hex(char* out, std::span<const std::uint8_t> bytes);
void append_hex(std::string& out, std::span<const std::uint8_t> bytes);

enum class HexFaultKind {
  SplitCharacter,  // the pair cuts through a multi-byte UTF-8 character (or is not UTF-8)
  NotHexDigits,    // the pair is text, but not two hexadecimal digits
};

// The first pair of a text that did not decode, for the caller to word its own
// message. `pair` views the input text.
struct HexFault {
  HexFaultKind kind;
  std::string_view pair;
};

// Decodes `text` two characters at a time, high digit first, into `out`.
// On failure `out` holds unspecified bytes.
// REQUIRES: text.size() == 2 * out.size().
[[nodiscard]] std::expected<void, HexFault> decode_hex(std::string_view text,
                                                       std::span<std::uint8_t> out);

}  // namespace tessil_crypto
