#include "tessil_crypto/random_ids.hpp"

#include <algorithm>

#include "sodium_library.hpp"

namespace tessil_crypto {

tessil_contracts::Uuid RandomIdSource::next_uuid() {
  if (used_ == fetched_) {
    fetched_ = std::min(std::max<std::size_t>(2 * fetched_, 1), kMaxIdsPerFetch);
    sodium().random_bytes(pool_.data(), 16 * fetched_);
    used_ = 0;
  }
  std::array<std::uint8_t, 16> bytes;
  std::copy_n(pool_.begin() + static_cast<std::ptrdiff_t>(16 * used_), 16, bytes.begin());
  ++used_;
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // variant 10
  return tessil_contracts::Uuid::from_bytes(bytes);
}

}  // namespace tessil_crypto
