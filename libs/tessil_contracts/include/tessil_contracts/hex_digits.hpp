#pragma once
// Lower-case hexadecimal digits of a byte, two at a time: ids and hashes are
// written with every record of a run.

#include <array>
#include <cstdint>
#include <cstring>

namespace tessil_contracts {

inline constexpr std::array<char, 512> kHexPairs = [] {
  constexpr char kDigits[] = "0123456789abcdef";
  std::array<char, 512> pairs{};
  for (std::size_t b = 0; b < 256; ++b) {
    pairs[2 * b] = kDigits[b >> 4];
    pairs[2 * b + 1] = kDigits[b & 0x0F];
  }
  return pairs;
}();

// Writes the two digits of `byte` at `out`.
inline void write_hex_byte(char* out, std::uint8_t byte) {
  std::memcpy(out, &kHexPairs[2 * std::size_t{byte}], 2);
}

}  // namespace tessil_contracts
