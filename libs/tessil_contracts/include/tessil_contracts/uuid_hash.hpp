#pragma once
// Hashing UUIDs for hash tables whose keys the input chooses (a template's
// step ids). Whoever can compute a table's hash can pick ids that all land in
// one bucket, and then every insertion walks all the ids before it. So the
// hash is SipHash-1-3, a keyed function made for hash tables, under a key
// drawn once per process and never shown: without it, no ids can be chosen to
// collide.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tessil_contracts/ids.hpp"

namespace tessil_contracts {

// SipHash's 128-bit key: its first and second halves, k0 and k1. The program
// draws it from the operating system's random source; tests fix it.
struct UuidHashKey {
  std::uint64_t first = 0;
  std::uint64_t second = 0;

  friend bool operator==(const UuidHashKey&, const UuidHashKey&) = default;
};

// SipHash-1-3 of the UUID's 16 bytes under `key`.
inline std::uint64_t keyed_hash(const Uuid& uuid, const UuidHashKey& key) {
  std::uint64_t v0 = key.first ^ 0x736f6d6570736575ULL;
  std::uint64_t v1 = key.second ^ 0x646f72616e646f6dULL;
  std::uint64_t v2 = key.first ^ 0x6c7967656e657261ULL;
  std::uint64_t v3 = key.second ^ 0x7465646279746573ULL;
  const auto round = [&] {
    v0 += v1;
    v1 = std::rotl(v1, 13) ^ v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16) ^ v2;
    v0 += v3;
    v3 = std::rotl(v3, 21) ^ v0;
    v2 += v1;
    v1 = std::rotl(v1, 17) ^ v2;
    v2 = std::rotl(v2, 32);
  };
  const auto compress = [&](std::uint64_t word) {
    v3 ^= word;
    round();
    v0 ^= word;
  };
  // SipHash reads its input as little-endian words; copied whole, rather than
  // assembled byte by byte, they cost half the time of the hash.
  const auto little_endian = [&uuid](std::size_t offset) {
    std::uint64_t word = 0;
    std::memcpy(&word, uuid.bytes().data() + offset, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
    return word;
  };
  compress(little_endian(0));
  compress(little_endian(8));
  compress(std::uint64_t{16} << 56);  // the message length, with no bytes left over
  v2 ^= 0xff;
  round();
  round();
  round();
  return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace tessil_contracts
