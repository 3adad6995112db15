#include "tessil_crypto/random_ids.hpp"

#include <sodium.h>

#include <array>
#include <cstdint>

#include "sodium_ready.hpp"

namespace tessil_crypto {

tessil_contracts::Uuid RandomIdSource::next_uuid() {
  ensure_sodium_ready();
  std::array<std::uint8_t, 16> bytes;
  randombytes_buf(bytes.data(), bytes.size());
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // variant 10
  return tessil_contracts::Uuid::from_bytes(bytes);
}

}  // namespace tessil_crypto
