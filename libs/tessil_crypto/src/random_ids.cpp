#include "tessil_crypto/random_ids.hpp"

#include <algorithm>
#include <utility>

#include "sodium_library.hpp"

static_assert(tessil_crypto::RandomIdSource::kSeedBytes == randombytes_SEEDBYTES);

namespace tessil_crypto {

std::expected<RandomIdSource, tessil_error::CoreError> RandomIdSource::create() {
  if (auto sodium = load_sodium(); !sodium) return std::unexpected(std::move(sodium).error());
  return RandomIdSource();
}

tessil_contracts::Uuid RandomIdSource::next_uuid() {
  if (used_ == fetched_) {
    fetched_ = std::min(std::max<std::size_t>(2 * fetched_, 1), kMaxIdsPerFetch);
    const SodiumLibrary& library = sodium();
    if (16 * fetched_ <= kSeedBytes) {
      library.random_bytes(pool_.data(), 16 * fetched_);
    } else {
      // The system's random source hands out at most 256 bytes per call, so
      // a larger fetch is a ChaCha20 stream under a fresh random key.
      std::array<std::uint8_t, kSeedBytes> seed;
      library.random_bytes(seed.data(), seed.size());
      library.random_bytes_from_seed(pool_.data(), 16 * fetched_, seed.data());
      library.memzero(seed.data(), seed.size());
    }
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
