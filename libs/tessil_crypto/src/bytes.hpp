#pragma once
// Views of bytes in the forms the C libraries take.

#include <cstdint>
#include <span>
#include <string_view>

namespace tessil_crypto {

// The bytes of a text.
inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A pointer to the bytes that is never null: libsodium and libargon2 may read
// through it even when there are no bytes, and an empty view may hold null.
template <typename T>
const T* data_or_empty(std::span<const T> bytes) {
  static constexpr T kEmpty{};
  return bytes.empty() ? &kEmpty : bytes.data();
}

}  // namespace tessil_crypto
