#include "corvane_contracts/transition.hpp"

#include <utility>

#include "tessil_crypto/canonical.hpp"
#include "tessil_error/try.hpp"

namespace corvane_contracts {
namespace {

using json::Value;
using tessil_crypto::ContentHash;

// The members shared by the written record and the hash input, in order.
json::Object common_members(const TransitionRecord& record) {
  json::Object object;
  object.members().reserve(9);
  object.add("sequence", Value::unsigned_integer(record.sequence));
  object.add("instance_id", record.instance_id.to_json());
  object.add("from", kInstanceStatusNames.to_json(record.from));
  object.add("to", kInstanceStatusNames.to_json(record.to));
  object.add("reason", Value(record.reason));
  object.add("at", record.at.to_json());
  object.add("previous_hash", record.previous_hash ? record.previous_hash->to_json() : Value());
  return object;
}

std::expected<ContentHash, tessil_error::CoreError> hash_of(const TransitionRecord& record) {
  const std::string bytes = TRY(tessil_crypto::to_canonical_json(hash_input(record)));
  return tessil_crypto::blake3_hash(bytes);
}

}  // namespace

Value to_json(const TransitionRecord& record) {
  json::Object object = common_members(record);
  if (record.policy_decision) object.add("policy_decision", to_json(*record.policy_decision));
  object.add("hash", record.hash.to_json());
  return Value(std::move(object));
}

Value hash_input(const TransitionRecord& record) {
  json::Object object = common_members(record);
  object.add("policy_decision",
             record.policy_decision ? to_json(*record.policy_decision) : Value());
  return Value(std::move(object));
}

std::expected<TransitionRecord, tessil_error::CoreError> build_transition_record(
    std::uint64_t sequence, const InstanceId& instance_id, InstanceStatus from, InstanceStatus to,
    std::string reason, tessil_contracts::Timestamp at, std::optional<ContentHash> previous_hash,
    std::optional<tessil_policy::PolicyDecision> policy_decision) {
  // The hash is filled in once the other fields are in place; until then it
  // holds a placeholder that is not part of the hash input.
  TransitionRecord record{sequence,
                          instance_id,
                          from,
                          to,
                          std::move(reason),
                          at,
                          std::move(previous_hash),
                          std::move(policy_decision),
                          ContentHash(tessil_crypto::HashAlgorithm::Blake3, {})};
  record.hash = TRY(hash_of(record));
  return record;
}

std::expected<bool, tessil_error::CoreError> verify(const TransitionRecord& record) {
  return TRY(hash_of(record)) == record.hash;
}

std::expected<bool, tessil_error::CoreError> verify_transition_chain(
    std::span<const TransitionRecord> records) {
  const ContentHash* expected_previous = nullptr;
  for (const TransitionRecord& record : records) {
    if (!TRY(verify(record))) return false;
    const bool linked = record.previous_hash
                            ? expected_previous != nullptr && *record.previous_hash == *expected_previous
                            : expected_previous == nullptr;
    if (!linked) return false;
    expected_previous = &record.hash;
  }
  return true;
}

}  // namespace corvane_contracts
