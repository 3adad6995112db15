#include "tessil_contracts/uuid_hash.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <numeric>
#include <set>
#include <vector>

namespace tessil_contracts {
namespace {

constexpr UuidHashKey kKey{0x0706050403020100, 0x0f0e0d0c0b0a0908};
constexpr UuidHashKey kOtherKey{0x9e3779b97f4a7c15, 0xbf58476d1ce4e5b9};

// The n-th of a run of distinct UUIDs.
Uuid numbered(std::uint64_t n) {
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < 8; ++i) bytes[8 + i] = static_cast<std::uint8_t>(n >> (8 * i));
  return Uuid::from_bytes(bytes);
}

// The slot of each id in a table of `slots` (a power of two) under `key`.
std::vector<std::uint64_t> slots_of(const std::vector<Uuid>& ids, const UuidHashKey& key,
                                    std::uint64_t slots) {
  std::vector<std::uint64_t> placed;
  for (const Uuid& id : ids) placed.push_back(keyed_hash(id, key) & (slots - 1));
  return placed;
}

// Known answers for the bytes 00 01 … 0f: CPython 3.11 hashes a bytes object
// with SipHash-1-3, under the zero key when PYTHONHASHSEED is 0 and under the
// other two when it is 1 and 42.
TEST(UuidHashTest, IsSipHash13) {
  std::array<std::uint8_t, 16> bytes{};
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  const Uuid uuid = Uuid::from_bytes(bytes);
  const struct {
    UuidHashKey key;
    std::uint64_t hash;
  } cases[] = {
      {{0, 0}, 0x8972188433a5c5b7},
      {{0xaed66ce184be2329, 0xebe9bbf1f1499052}, 0x12e9d283f9f37002},
      {{0xdc504fd368cd90af, 0xb920bb9ffe99e9c1}, 0x339176f3ac59ce05},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hash);
    EXPECT_EQ(keyed_hash(uuid, c.key), c.hash);
  }
}

TEST(UuidHashTest, AnotherKeyPlacesTheSameIdsElsewhere) {
  std::vector<Uuid> ids;
  for (std::uint64_t n = 0; n < 1000; ++n) ids.push_back(numbered(n));
  const std::vector<std::uint64_t> placed = slots_of(ids, kKey, 1024);
  const std::vector<std::uint64_t> elsewhere = slots_of(ids, kOtherKey, 1024);
  EXPECT_NE(placed, elsewhere);
  std::size_t same_slot = 0;
  for (std::size_t i = 0; i < ids.size(); ++i) same_slot += placed[i] == elsewhere[i] ? 1 : 0;
  // By chance, about one id in a thousand keeps its slot.
  EXPECT_LT(same_slot, 10u);
}

// Knowing a key, one can find ids that share a slot; a table under another
// key scatters them as it would any ids.
TEST(UuidHashTest, IdsThatCollideUnderOneKeyScatterUnderAnother) {
  constexpr std::uint64_t kSlots = 4096;
  std::vector<Uuid> colliding;
  for (std::uint64_t n = 0; colliding.size() < 64; ++n) {
    if ((keyed_hash(numbered(n), kKey) & (kSlots - 1)) == 0) colliding.push_back(numbered(n));
  }
  const std::vector<std::uint64_t> placed = slots_of(colliding, kKey, kSlots);
  EXPECT_EQ(std::set(placed.begin(), placed.end()).size(), 1u);
  const std::vector<std::uint64_t> elsewhere = slots_of(colliding, kOtherKey, kSlots);
  // 64 ids in 4096 slots: about one pair shares a slot by chance.
  EXPECT_GE(std::set(elsewhere.begin(), elsewhere.end()).size(), 60u);
}

}  // namespace
}  // namespace tessil_contracts
