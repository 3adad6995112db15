#pragma once
// Identifiers from the operating system's random source.

#include <array>
#include <cstddef>
#include <cstdint>

#include "tessil_contracts/id_source.hpp"

namespace tessil_crypto {

// Random version-4 UUIDs (RFC 4122 variant). The random bytes are fetched a
// few hundred ids at a time: an engine run mints an id per record, and one
// system call each would cost more than the record.
class RandomIdSource final : public tessil_contracts::IdSource {
 public:
  tessil_contracts::Uuid next_uuid() override;

 private:
  static constexpr std::size_t kIdsPerFetch = 256;
  std::array<std::uint8_t, 16 * kIdsPerFetch> pool_;
  std::size_t used_ = kIdsPerFetch;  // ids of the pool already handed out
};

}  // namespace tessil_crypto
