#include "corvane_contracts/transition.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "json/object_writer.hpp"
#include "tessil_crypto/canonical.hpp"
#include "tessil_error/try.hpp"

namespace corvane_contracts {

using json::Value;
using tessil_crypto::ContentHash;

Value hash_input(const TransitionRecord& record) {
  json::Object object;
  object.members().reserve(8);
  object.add("sequence", Value::unsigned_integer(record.sequence));
  object.add("instance_id", record.instance_id.to_json());
  object.add("from", kInstanceStatusNames.to_json(record.from));
  object.add("to", kInstanceStatusNames.to_json(record.to));
  object.add("reason", Value(record.reason));
  object.add("at", record.at.to_json());
  object.add("previous_hash", record.previous_hash ? record.previous_hash->to_json() : Value());
  object.add("policy_decision",
             record.policy_decision ? to_json(*record.policy_decision) : Value());
  return Value(std::move(object));
}

namespace {

// The canonical JSON of the hash input, member by member in key order: the
// same bytes as to_canonical_json(hash_input(record)), without building the
// tree at every step of a run and again for every record checked. Appended
// to `out`, whose room is kept from one record to the next.
void append_canonical_hash_input(const TransitionRecord& record, std::string& out) {
  out.reserve(out.size() + (record.policy_decision ? 1024 : 256));
  tessil_crypto::CanonicalObject object(out);
  object.plain_text("at", record.at.rfc3339_text());
  object.plain_text("from", kInstanceStatusNames.json_name(record.from));
  object.plain_text("instance_id", record.instance_id.text());
  if (record.policy_decision) {
    tessil_policy::append_canonical_json(*record.policy_decision,
                                         object.member("policy_decision"));
  } else {
    object.null("policy_decision");
  }
  if (record.previous_hash) {
    object.plain_text("previous_hash", record.previous_hash->text());
  } else {
    object.null("previous_hash");
  }
  object.text("reason", record.reason);
  object.unsigned_integer("sequence", record.sequence);
  object.plain_text("to", kInstanceStatusNames.json_name(record.to));
}  // the object closes as it goes out of scope

ContentHash hash_of(const TransitionRecord& record, std::string& scratch) {
  scratch.clear();
  append_canonical_hash_input(record, scratch);
  return tessil_crypto::blake3_hash(scratch);
}

}  // namespace

void append_json(const TransitionRecord& record, std::string& out) {
  json::ObjectWriter object(out);
  object.unsigned_integer("sequence", record.sequence);
  object.plain_text("instance_id", record.instance_id.text());
  object.plain_text("from", kInstanceStatusNames.json_name(record.from));
  object.plain_text("to", kInstanceStatusNames.json_name(record.to));
  object.text("reason", record.reason);
  object.plain_text("at", record.at.rfc3339_text());
  if (record.previous_hash) {
    object.plain_text("previous_hash", record.previous_hash->text());
  } else {
    object.null("previous_hash");
  }
  if (record.policy_decision) {
    tessil_policy::append_json(*record.policy_decision, object.member("policy_decision"));
  }
  object.plain_text("hash", record.hash.text());
}

json::Result<TransitionRecord> read_transition_record(json::Element element) {
  enum Field : std::size_t {
    kSequence,
    kInstanceId,
    kFrom,
    kTo,
    kReason,
    kAt,
    kPreviousHash,
    kPolicyDecision,
    kHash,
    kFieldCount
  };
  static constexpr auto kKeys = std::to_array<std::string_view>(
      {"sequence", "instance_id", "from", "to", "reason", "at", "previous_hash",
       "policy_decision", "hash"});
  static_assert(kKeys.size() == kFieldCount);
  const json::Fields fields = TRY(json::Fields::read(element, "TransitionRecord", kKeys));
  const std::uint64_t sequence = TRY(json::read_u64(TRY(fields.required(kSequence))));
  auto instance_id = TRY(InstanceId::from_json(TRY(fields.required(kInstanceId))));
  const auto from = TRY(kInstanceStatusNames.read(TRY(fields.required(kFrom))));
  const auto to = TRY(kInstanceStatusNames.read(TRY(fields.required(kTo))));
  auto reason = TRY(json::read_string(TRY(fields.required(kReason))));
  const auto at = TRY(tessil_contracts::Timestamp::from_json(TRY(fields.required(kAt))));
  auto hash = TRY(ContentHash::from_json(TRY(fields.required(kHash))));
  std::optional<ContentHash> previous_hash;
  if (auto previous = fields.nullable(kPreviousHash)) {
    previous_hash = TRY(ContentHash::from_json(*previous));
  }
  std::optional<tessil_policy::PolicyDecision> policy_decision;
  if (auto decision = fields.nullable(kPolicyDecision)) {
    policy_decision = TRY(tessil_policy::read_policy_decision(*decision));
  }
  return TransitionRecord{sequence,          std::move(instance_id),  from,
                          to,                std::move(reason),       at,
                          std::move(previous_hash), std::move(policy_decision), std::move(hash)};
}

TransitionRecord build_transition_record(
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
  std::string scratch;
  seal_transition_record(record, scratch);
  return record;
}

void seal_transition_record(TransitionRecord& record, std::string& scratch) {
  record.hash = hash_of(record, scratch);
}

bool verify(const TransitionRecord& record) {
  std::string scratch;
  return hash_of(record, scratch) == record.hash;
}

bool verify_transition_chain(std::span<const TransitionRecord> records) {
  // Records are hashed a slice at a time, side by side, which is several
  // times faster than one after another, while the hash inputs held at once
  // stay small however long the chain.
  constexpr std::size_t kSlice = 256;
  std::string inputs;
  std::vector<std::size_t> ends;
  std::vector<std::string_view> views;
  std::vector<ContentHash> hashes;
  const ContentHash* previous = nullptr;
  while (!records.empty()) {
    const std::span<const TransitionRecord> slice = records.first(std::min(kSlice, records.size()));
    records = records.subspan(slice.size());
    inputs.clear();
    ends.clear();
    for (const TransitionRecord& record : slice) {
      append_canonical_hash_input(record, inputs);
      ends.push_back(inputs.size());
    }
    views.clear();
    std::size_t start = 0;
    for (const std::size_t end : ends) {
      views.emplace_back(inputs.data() + start, end - start);
      start = end;
    }
    tessil_crypto::blake3_hash_each(views, hashes);
    for (std::size_t i = 0; i < slice.size(); ++i) {
      const TransitionRecord& record = slice[i];
      const bool linked = record.previous_hash ? previous && *record.previous_hash == *previous
                                               : previous == nullptr;
      if (hashes[i] != record.hash || !linked) return false;
      previous = &record.hash;
    }
  }
  return true;
}

}  // namespace corvane_contracts
