#pragma once
// Transition records: one per status change of a workflow instance, each
// carrying the BLAKE3 hash of its own content and the hash of the record
// before it, so the list is a hash chain. Changing, inserting or reordering
// records, or removing any but the last, breaks a hash or a link.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvane_contracts/ids.hpp"
#include "corvane_contracts/instance_status.hpp"
#include "json/document.hpp"
#include "json/record.hpp"
#include "json/value.hpp"
#include "tessil_contracts/timestamp.hpp"
#include "tessil_crypto/hash.hpp"
#include "tessil_policy/decision.hpp"

namespace corvane_contracts {

struct TransitionRecord {
  std::uint64_t sequence;  // position in the instance's list, from 0
  InstanceId instance_id;
  InstanceStatus from;
  InstanceStatus to;
  std::string reason;
  tessil_contracts::Timestamp at;
  std::optional<tessil_crypto::ContentHash> previous_hash;  // absent on the first record
  std::optional<tessil_policy::PolicyDecision> policy_decision;
  tessil_crypto::ContentHash hash;  // over the hash input below

  friend bool operator==(const TransitionRecord&, const TransitionRecord&) = default;
};

// Appends the written record, compact: keys in declaration order,
// "previous_hash" as null when absent, "policy_decision" left out when absent.
void append_json(const TransitionRecord& record, std::string& out);

// Reads the written record back; "policy_decision" may be left out or null.
[[nodiscard]] json::Result<TransitionRecord> read_transition_record(json::Element element);

// What `hash` is computed over: the record's first eight fields, every one
// present, an absent previous_hash or policy_decision as null. `hash` itself
// is not part of it.
json::Value hash_input(const TransitionRecord& record);

// A record of these values whose `hash` is the BLAKE3 hash of the canonical
// JSON of its hash input.
[[nodiscard]] TransitionRecord build_transition_record(
    std::uint64_t sequence, const InstanceId& instance_id, InstanceStatus from, InstanceStatus to,
    std::string reason, tessil_contracts::Timestamp at,
    std::optional<tessil_crypto::ContentHash> previous_hash,
    std::optional<tessil_policy::PolicyDecision> policy_decision);

// Sets `record.hash` to the BLAKE3 hash of the canonical JSON of its hash
// input, as build_transition_record does. The canonical bytes are written
// into `scratch`, which a caller hashing many records keeps between calls.
void seal_transition_record(TransitionRecord& record, std::string& scratch);

// True exactly when `record.hash` is the BLAKE3 hash of its hash input, same
// algorithm and digest.
[[nodiscard]] bool verify(const TransitionRecord& record);

// True when every record verifies and links to the one before it (the first
// to none). Sequence numbers, instance ids and the from/to continuity are not
// looked at. An empty list is true.
[[nodiscard]] bool verify_transition_chain(std::span<const TransitionRecord> records);

}  // namespace corvane_contracts
