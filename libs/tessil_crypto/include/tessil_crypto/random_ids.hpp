#pragma once
// Identifiers from the operating system's random source.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>

#include "tessil_contracts/id_source.hpp"
#include "tessil_error/core_error.hpp"

namespace tessil_crypto {

// Random version-4 UUIDs (RFC 4122 variant). The random bytes are fetched
// ahead in a pool: an engine run mints an id per record, and one system call
// each would cost more than the record. The first fetch is for one id and
// each later one for twice as many as the one before, up to a few hundred, so
// a command that mints a single id pays for a single small read.
//
// Not safe across fork(): a child gets a copy of the pool and hands out the
// same ids as its parent until either fetches again. The program never
// forks; a process that does must make a new source in the child. Drawing
// each fetch straight from the system instead, sixteen calls for the largest,
// made a run of 10^5 policy checks about 2% slower.
class RandomIdSource final : public tessil_contracts::IdSource {
 public:
  // Loads libsodium, whose random source the ids come from: minting an id
  // cannot fail, so a source exists only once the library is there. Fails
  // with LibraryUnavailable.
  [[nodiscard]] static std::expected<RandomIdSource, tessil_error::CoreError> create();

  tessil_contracts::Uuid next_uuid() override;

  // The key of the stream a large fetch is drawn from.
  static constexpr std::size_t kSeedBytes = 32;

 private:
  RandomIdSource() = default;

  static constexpr std::size_t kMaxIdsPerFetch = 256;
  std::array<std::uint8_t, 16 * kMaxIdsPerFetch> pool_;
  std::size_t fetched_ = 0;  // ids the last fetch put in the pool
  std::size_t used_ = 0;     // of those, the ids already handed out
};

}  // namespace tessil_crypto
