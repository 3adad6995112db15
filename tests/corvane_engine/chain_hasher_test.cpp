#include "chain_hasher.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane_engine {
namespace {

using corvane_contracts::InstanceStatus;
using corvane_contracts::TransitionRecord;

const corvane_contracts::InstanceId kInstance =
    corvane_contracts::InstanceId::from_uuid(tessil_contracts::Uuid::from_bytes(
        {0, 0, 0, 0, 0, 0, 0x40, 0, 0x80, 0, 0, 0, 0, 0, 0, 1}));
const tessil_contracts::Timestamp kAt = tessil_contracts::Timestamp::from_unix(1772600767, 0);

// The list starts with room for a few records and is let grow well past it,
// so the hashing thread has to follow the records to their new place; the
// answer must be the chain build_transition_record makes one record at a
// time, on the thread or not.
TEST(ChainHasherTest, LinksAndHashesAsBuildingEachRecordDoesWhileTheListGrows) {
  constexpr std::size_t kCount = 3000;
  std::vector<TransitionRecord> expected;
  for (std::size_t i = 0; i < kCount; ++i) {
    std::optional<tessil_crypto::ContentHash> previous;
    if (!expected.empty()) previous = expected.back().hash;
    auto record = corvane_contracts::build_transition_record(
        i, kInstance, InstanceStatus::Running, InstanceStatus::Running,
        "step " + std::to_string(i), kAt, previous, std::nullopt);
    ASSERT_TRUE(record.has_value());
    expected.push_back(std::move(*record));
  }
  for (const bool threaded : {false, true}) {
    SCOPED_TRACE(threaded ? "on a thread" : "inline");
    std::vector<TransitionRecord> records;
    records.reserve(10);
    std::size_t seen = 0;
    const RecordObserver count = [&seen](std::span<const TransitionRecord> batch) {
      for (const TransitionRecord& record : batch) {
        EXPECT_EQ(record.sequence, seen);
        ++seen;
      }
    };
    ChainHasher hasher(records, count, threaded);
    for (std::size_t i = 0; i < kCount; ++i) {
      if (records.size() == records.capacity()) hasher.settle();
      records.push_back(TransitionRecord{i, kInstance, InstanceStatus::Running,
                                         InstanceStatus::Running, "step " + std::to_string(i),
                                         kAt, std::nullopt, std::nullopt,
                                         tessil_crypto::ContentHash(
                                             tessil_crypto::HashAlgorithm::Blake3, {})});
      hasher.appended();
    }
    ASSERT_TRUE(hasher.finish().has_value());
    EXPECT_EQ(seen, kCount);
    EXPECT_EQ(records, expected);
  }
}

}  // namespace
}  // namespace corvane_engine
