#pragma once
// Identifiers from the operating system's random source.

#include "tessil_contracts/id_source.hpp"

namespace tessil_crypto {

// Random version-4 UUIDs (RFC 4122 variant).
class RandomIdSource final : public tessil_contracts::IdSource {
 public:
  tessil_contracts::Uuid next_uuid() override;
};

}  // namespace tessil_crypto
