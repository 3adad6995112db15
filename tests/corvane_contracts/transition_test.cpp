#include "corvane_contracts/transition.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "json/writer.hpp"
#include "tessil_crypto/canonical.hpp"

namespace corvane_contracts {
namespace {

using tessil_contracts::Timestamp;

const InstanceId kInstance = InstanceId::from_uuid(tessil_contracts::Uuid::from_bytes(
    {0, 0, 0, 0, 0, 0, 0x40, 0, 0x80, 0, 0, 0, 0, 0, 0, 1}));
const Timestamp kAt = Timestamp::from_unix(1772600767, 0);

// created, started, manual task: a well-formed chain of three.
std::vector<TransitionRecord> chain() {
  const struct {
    InstanceStatus from, to;
    const char* reason;
  } steps[] = {{InstanceStatus::Draft, InstanceStatus::Pending, "created"},
               {InstanceStatus::Pending, InstanceStatus::Running, "started"},
               {InstanceStatus::Running, InstanceStatus::WaitingForTask, "manual task"}};
  std::vector<TransitionRecord> records;
  for (const auto& s : steps) {
    std::optional<tessil_crypto::ContentHash> previous;
    if (!records.empty()) previous = records.back().hash;
    auto record = build_transition_record(records.size(), kInstance, s.from, s.to, s.reason, kAt,
                                          previous, std::nullopt);
    EXPECT_TRUE(record.has_value());
    records.push_back(std::move(*record));
  }
  return records;
}

bool verifies(const std::vector<TransitionRecord>& records) {
  auto verified = verify_transition_chain(records);
  EXPECT_TRUE(verified.has_value());
  return verified.value_or(false);
}

TEST(TransitionTest, HashesTheCanonicalHashInput) {
  const auto records = chain();
  // An independent BLAKE3 implementation gives this digest for the bytes below.
  EXPECT_EQ(*tessil_crypto::to_canonical_json(hash_input(records[0])),
            R"({"at":"2026-03-04T05:06:07Z","from":"draft",)"
            R"("instance_id":"00000000-0000-4000-8000-000000000001","policy_decision":null,)"
            R"("previous_hash":null,"reason":"created","sequence":0,"to":"pending"})");
  EXPECT_EQ(records[0].hash.to_string(),
            "blake3:e34cf19a6c1216d9be430a2c138c2ae4917e2a9d70bb7596da26ceb4148211b7");
}

TEST(TransitionTest, HashesTheSameBytesWithADecisionAndTextsToEscape) {
  const tessil_policy::PolicyDecision decision{
      .decision_id = tessil_contracts::DecisionId::from_uuid(kInstance.uuid()),
      .policy_id = tessil_contracts::PolicyId::from_uuid(kInstance.uuid()),
      .policy_version = 3,
      .decision = tessil_policy::Decision::Allow,
      .severity = tessil_policy::PolicySeverity::Info,
      .matched_rules = {{"open", "inside the window", tessil_policy::Decision::Allow}},
      .explanation = "matched \"open\"",
      .input_hash = tessil_crypto::blake3_hash(std::string_view("input")),
      .evaluated_at = kAt,
      .expires_at = std::nullopt,
      .metadata_encrypted = std::nullopt,
  };
  auto record = build_transition_record(5, kInstance, InstanceStatus::Running,
                                        InstanceStatus::Running,
                                        "policy allowed 'cafe\xcc\x81\n' with Allow", kAt,
                                        tessil_crypto::blake3_hash(std::string_view("previous")),
                                        decision);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->hash,
            tessil_crypto::blake3_hash(*tessil_crypto::to_canonical_json(hash_input(*record))));
}

TEST(TransitionTest, WrittenRecordLeavesOutAnAbsentDecision) {
  const auto records = chain();
  std::string written;
  append_json(records[1], written);
  EXPECT_EQ(written,
            R"({"sequence":1,"instance_id":"00000000-0000-4000-8000-000000000001",)"
            R"("from":"pending","to":"running","reason":"started","at":"2026-03-04T05:06:07Z",)"
            R"("previous_hash":")" + records[0].hash.to_string() + R"(","hash":")" +
                records[1].hash.to_string() + R"("})");
  // The hash input always holds the member, so leaving it out hashes differently.
  json::Value without = hash_input(records[1]);
  auto& members = without.as_object().members();
  members.erase(members.end() - 1);
  EXPECT_NE(tessil_crypto::blake3_hash(*tessil_crypto::to_canonical_json(without)),
            records[1].hash);
}

TEST(TransitionTest, ChainCheckFollowsHashesAndLinks) {
  const auto tamper = [](auto change) {
    auto records = chain();
    change(records);
    return records;
  };
  const struct {
    const char* label;
    std::vector<TransitionRecord> records;
    bool verifies;
  } cases[] = {
      {"well formed", chain(), true},
      {"empty", {}, true},
      {"last record dropped", tamper([](auto& r) { r.pop_back(); }), true},
      {"reason changed", tamper([](auto& r) { r[1].reason = "resumed"; }), false},
      {"two records swapped", tamper([](auto& r) { std::swap(r[1], r[2]); }), false},
      {"middle record dropped", tamper([](auto& r) { r.erase(r.begin() + 1); }), false},
      {"first record with a previous hash", tamper([](auto& r) {
         r.erase(r.begin() + 1, r.end());
         r[0] = *build_transition_record(0, kInstance, InstanceStatus::Draft,
                                         InstanceStatus::Pending, "created", kAt, r[0].hash,
                                         std::nullopt);
       }),
       false},
      {"hash of another algorithm", tamper([](auto& r) {
         r[0].hash = tessil_crypto::ContentHash(tessil_crypto::HashAlgorithm::Sha256,
                                                r[0].hash.digest());
       }),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(verifies(c.records), c.verifies);
    // Taken a record at a time, every record added: a false answer has to
    // hold even when the records after the fault are sound.
    TransitionChainCheck check;
    for (const TransitionRecord& record : c.records) check.add({&record, 1});
    ASSERT_TRUE(check.result().has_value());
    EXPECT_EQ(*check.result(), c.verifies);
  }
}

TEST(TransitionTest, RecordsOfDifferentInstancesHashDifferently) {
  const InstanceId other = InstanceId::from_uuid(tessil_contracts::Uuid::from_bytes(
      {0, 0, 0, 0, 0, 0, 0x40, 0, 0x80, 0, 0, 0, 0, 0, 0, 2}));
  auto first = build_transition_record(0, kInstance, InstanceStatus::Draft,
                                       InstanceStatus::Pending, "created", kAt, std::nullopt,
                                       std::nullopt);
  auto second = build_transition_record(0, other, InstanceStatus::Draft, InstanceStatus::Pending,
                                        "created", kAt, std::nullopt, std::nullopt);
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_NE(first->hash, second->hash);
}

}  // namespace
}  // namespace corvane_contracts
