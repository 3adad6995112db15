#pragma once
// The key of the program's hash tables over ids that the input chooses (see
// tessil_contracts/uuid_hash.hpp). Like the clock, only the program reads
// randomness: it draws the key once per process and passes it down.

#include <expected>
#include <string>

#include "tessil_contracts/uuid_hash.hpp"

namespace corvanectl {

// 16 bytes of the operating system's random source, in one system call:
// not from libsodium, which the commands that only read templates must not
// load. Fails with "cannot read the system's random source: {reason}".
[[nodiscard]] std::expected<tessil_contracts::UuidHashKey, std::string> draw_hash_key();

}  // namespace corvanectl
