#pragma once
// PolicyDecision: the outcome of one evaluation, bound to the exact input it
// was made for by the input's content hash. Decisions are written into
// transition records and reports, and read back with a saved instance.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/document.hpp"
#include "json/enum_names.hpp"
#include "json/record.hpp"
#include "json/value.hpp"
#include "tessil_contracts/ids.hpp"
#include "tessil_contracts/timestamp.hpp"
#include "tessil_crypto/hash.hpp"
#include "tessil_policy/ruleset.hpp"

namespace tessil_policy {

enum class PolicySeverity : std::uint8_t { Info, Low, Medium, High, Critical };

inline constexpr json::EnumNames<PolicySeverity, 5> kPolicySeverityNames{
    {"info", "low", "medium", "high", "critical"},
    {"Info", "Low", "Medium", "High", "Critical"},
};

// The rule that decided, as copied from the ruleset.
struct MatchedRule {
  std::string rule_id;
  std::optional<std::string> rule_name;
  Decision effect;

  friend bool operator==(const MatchedRule&, const MatchedRule&) = default;
};

struct PolicyDecision {
  tessil_contracts::DecisionId decision_id;  // fresh for every decision
  tessil_contracts::PolicyId policy_id;      // the ruleset's id
  std::uint64_t policy_version;              // the ruleset's version
  Decision decision;
  PolicySeverity severity;
  std::vector<MatchedRule> matched_rules;  // the deciding rule, or empty
  std::string explanation;
  tessil_crypto::ContentHash input_hash;  // BLAKE3 over the input's canonical JSON
  tessil_contracts::Timestamp evaluated_at;
  std::optional<tessil_contracts::Timestamp> expires_at;        // absent: never expires
  std::optional<std::vector<std::uint8_t>> metadata_encrypted;  // opaque

  // This decision with `rules` in place of its matched rules; every other field
  // is kept.
  [[nodiscard]] PolicyDecision with_matched_rules(std::vector<MatchedRule> rules) const;

  friend bool operator==(const PolicyDecision&, const PolicyDecision&) = default;
};

json::Value to_json(const MatchedRule& rule);
// Keys in declaration order; "matched_rules" is left out when empty, and
// "expires_at" and "metadata_encrypted" when absent.
json::Value to_json(const PolicyDecision& decision);

// Appends the compact JSON of the decision: the same bytes as
// json::write_compact(to_json(decision)), written without the tree, since a
// run reports one decision with every policy check it passes.
void append_json(const PolicyDecision& decision, std::string& out);

// Appends the canonical JSON of the decision: the same bytes as
// tessil_crypto::to_canonical_json(to_json(decision)), written without the
// tree, since a decision is hashed with every transition it causes.
void append_canonical_json(const PolicyDecision& decision, std::string& out);

// Reads the JSON form to_json writes: "matched_rules" may be left out (none),
// and so may the optional fields.
[[nodiscard]] json::Result<PolicyDecision> read_policy_decision(json::Element element);

}  // namespace tessil_policy
