#pragma once
// Transition records: one per status change of a workflow instance, each
// carrying the BLAKE3 hash of its own content and the hash of the record
// before it, so the list is a hash chain. Changing, inserting or reordering
// records, or removing any but the last, breaks a hash or a link.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvane_contracts/ids.hpp"
#include "corvane_contracts/instance_status.hpp"
#include "json/value.hpp"
#include "tessil_contracts/timestamp.hpp"
#include "tessil_crypto/hash.hpp"
#include "tessil_error/core_error.hpp"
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

// What `hash` is computed over: the record's first eight fields, every one
// present, an absent previous_hash or policy_decision as null. `hash` itself
// is not part of it.
json::Value hash_input(const TransitionRecord& record);

// A record of these values whose `hash` is the BLAKE3 hash of the canonical
// JSON of its hash input. Fails only when that encoding fails, with the core
// error ("canonical serialization failed: …").
[[nodiscard]] std::expected<TransitionRecord, tessil_error::CoreError> build_transition_record(
    std::uint64_t sequence, const InstanceId& instance_id, InstanceStatus from, InstanceStatus to,
    std::string reason, tessil_contracts::Timestamp at,
    std::optional<tessil_crypto::ContentHash> previous_hash,
    std::optional<tessil_policy::PolicyDecision> policy_decision);

// Sets `record.hash` to the BLAKE3 hash of the canonical JSON of its hash
// input, as build_transition_record does. The canonical bytes are written
// into `scratch`, which a caller hashing many records keeps between calls.
[[nodiscard]] std::expected<void, tessil_error::CoreError> seal_transition_record(
    TransitionRecord& record, std::string& scratch);

// True exactly when `record.hash` is the BLAKE3 hash of its hash input, same
// algorithm and digest. The encoding's core error on failure.
[[nodiscard]] std::expected<bool, tessil_error::CoreError> verify(const TransitionRecord& record);

// verify_transition_chain taken one record at a time, in order, so that a
// chain can be checked while it is still being written. The answer holds for
// the records added so far.
class TransitionChainCheck {
 public:
  // Checks the next records, in order, each against its own hash and the one
  // before it. After a false answer or an error, later records are not looked
  // at and the answer stays. Records given together are hashed side by side,
  // several times faster than one at a time.
  void add(std::span<const TransitionRecord> records);
  [[nodiscard]] const std::expected<bool, tessil_error::CoreError>& result() const {
    return result_;
  }

 private:
  std::expected<bool, tessil_error::CoreError> result_ = true;
  std::optional<tessil_crypto::ContentHash> previous_;
  // Room kept from one call to the next: the records' hash inputs, end to
  // end, where each one ends, and their hashes.
  std::string inputs_;
  std::vector<std::size_t> ends_;
  std::vector<tessil_crypto::ContentHash> hashes_;
};

// True when every record verifies and links to the one before it (the first
// to none). Sequence numbers, instance ids and the from/to continuity are not
// looked at. An empty list is true; the first encoding error ends the check.
[[nodiscard]] std::expected<bool, tessil_error::CoreError> verify_transition_chain(
    std::span<const TransitionRecord> records);

}  // namespace corvane_contracts
