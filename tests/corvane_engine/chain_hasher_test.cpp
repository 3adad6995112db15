#include "chain_hasher.hpp"

#include <gtest/gtest.h>

#include <new>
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

// Decisions may leave their input's hash to the hasher's thread, by writing
// the input into the room they are handed. Only those get a hash: a record
// given no room, or a room left empty, keeps its decision as it was, though
// the rooms are used over and over.
TEST(ChainHasherTest, HashesTheInputsLeftInTheRoomsItHandsOut) {
  constexpr std::size_t kCount = 3000;
  const tessil_crypto::ContentHash zero(tessil_crypto::HashAlgorithm::Blake3, {});
  const tessil_crypto::ContentHash kept = tessil_crypto::blake3_hash("decided elsewhere");
  const auto input_of = [](std::size_t i) { return "input " + std::to_string(i); };
  std::vector<TransitionRecord> records;
  records.reserve(kCount);
  const RecordObserver none;
  ChainHasher hasher(records, none, true);
  for (std::size_t i = 0; i < kCount; ++i) {
    const tessil_policy::PolicyDecision decision{
        .decision_id = tessil_contracts::DecisionId::from_uuid(kInstance.uuid()),
        .policy_id = tessil_contracts::PolicyId::from_uuid(kInstance.uuid()),
        .policy_version = 1,
        .decision = tessil_policy::Decision::Allow,
        .severity = tessil_policy::PolicySeverity::Info,
        .matched_rules = {},
        .explanation = "allowed",
        .input_hash = i % 3 == 0 ? zero : kept,
        .evaluated_at = kAt,
        .expires_at = std::nullopt,
        .metadata_encrypted = std::nullopt,
    };
    if (std::string* room = i % 3 == 2 ? nullptr : hasher.input_room()) {
      if (i % 3 == 0) *room = input_of(i);  // else handed out and left empty
    }
    records.push_back(TransitionRecord{i, kInstance, InstanceStatus::Running,
                                       InstanceStatus::Running, "check", kAt, std::nullopt,
                                       decision, zero});
    hasher.appended();
  }
  ASSERT_TRUE(hasher.finish().has_value());
  for (std::size_t i = 0; i < kCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(records[i].policy_decision->input_hash,
              i % 3 == 0 ? tessil_crypto::blake3_hash(input_of(i)) : kept);
  }
  EXPECT_TRUE(*corvane_contracts::verify_transition_chain(records));
}

// Running out of memory on the hashing thread must reach the engine's thread
// as the exception it is, not end the process there.
TEST(ChainHasherTest, WhatTheThreadThrowsIsThrownAgainByFinish) {
  std::vector<TransitionRecord> records;
  records.reserve(200);
  const RecordObserver fail = [](std::span<const TransitionRecord>) { throw std::bad_alloc(); };
  ChainHasher hasher(records, fail, true);
  for (std::size_t i = 0; i < 200; ++i) {
    records.push_back(TransitionRecord{i, kInstance, InstanceStatus::Running,
                                       InstanceStatus::Running, "step", kAt, std::nullopt,
                                       std::nullopt,
                                       tessil_crypto::ContentHash(
                                           tessil_crypto::HashAlgorithm::Blake3, {})});
    hasher.appended();
  }
  EXPECT_THROW((void)hasher.finish(), std::bad_alloc);
}

}  // namespace
}  // namespace corvane_engine
