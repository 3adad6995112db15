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

// created, started, manual task: a well-formed chain of three, then
// `checks` records of a running instance.
std::vector<TransitionRecord> chain(std::size_t checks = 0) {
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
    records.push_back(build_transition_record(records.size(), kInstance, s.from, s.to, s.reason,
                                              kAt, previous, std::nullopt));
  }
  for (std::size_t i = 0; i < checks; ++i) {
    records.push_back(build_transition_record(records.size(), kInstance, InstanceStatus::Running,
                                              InstanceStatus::Running, "checked", kAt,
                                              records.back().hash, std::nullopt));
  }
  return records;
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
  EXPECT_EQ(record.hash,
            tessil_crypto::blake3_hash(*tessil_crypto::to_canonical_json(hash_input(record))));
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
  // Long enough that the check hashes it in several slices.
  const std::size_t kLong = 700;
  const auto tamper = [](auto change, std::size_t checks = 0) {
    auto records = chain(checks);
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
         r[0] = build_transition_record(0, kInstance, InstanceStatus::Draft,
                                         InstanceStatus::Pending, "created", kAt, r[0].hash,
                                         std::nullopt);
       }),
       false},
      {"a later record without a link (a second start spliced in)", tamper([](auto& r) {
         r.pop_back();
         r.push_back(build_transition_record(2, kInstance, InstanceStatus::Pending,
                                             InstanceStatus::Running, "started", kAt,
                                             std::nullopt, std::nullopt));
       }),
       false},
      {"long, a record late in it without a link", tamper([](auto& r) {
         r[600] = build_transition_record(600, kInstance, InstanceStatus::Running,
                                          InstanceStatus::Running, "checked", kAt, std::nullopt,
                                          std::nullopt);
         r.erase(r.begin() + 601, r.end());
       }, kLong),
       false},
      {"hash of another algorithm", tamper([](auto& r) {
         r[0].hash = tessil_crypto::ContentHash(tessil_crypto::HashAlgorithm::Sha256,
                                                r[0].hash.digest());
       }),
       false},
      {"long, well formed", chain(kLong), true},
      {"long, a record late in it changed",
       tamper([](auto& r) { r[600].reason = "skipped"; }, kLong), false},
      {"long, a link across slices broken",
       tamper([](auto& r) { r.erase(r.begin() + 256); }, kLong), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(verify_transition_chain(c.records), c.verifies);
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
  EXPECT_NE(first.hash, second.hash);
}

}  // namespace
}  // namespace corvane_contracts
