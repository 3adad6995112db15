#pragma once
// PolicyInput: the facts about one request for a decision. Its canonical JSON
// is what a decision's input_hash commits to, so every field, including each
// facts and context entry, is part of that binding.

#include <cstdint>
#include <expected>
#include <map>
#include <string>

#include "json/document.hpp"
#include "json/record.hpp"
#include "json/value.hpp"
#include "tessil_contracts/ids.hpp"
#include "tessil_contracts/slug.hpp"
#include "tessil_contracts/timestamp.hpp"
#include "tessil_error/core_error.hpp"
#include "tessil_policy/ruleset.hpp"

namespace tessil_policy {

// Values by key, kept in ascending byte order of the keys.
using TextMap = std::map<std::string, std::string>;

struct PolicyInput {
  tessil_contracts::TenantId tenant_id;
  tessil_contracts::WorkspaceId workspace_id;
  tessil_contracts::ProductId product_id;  // must be the ruleset's product
  std::string resource_type;               // matched against a rule's resource_type
  std::string resource_id;                 // not used in matching
  PolicyActorType actor_type;              // matched against a rule's actor_type
  std::string actor_id;                    // not used in matching
  std::string action;                      // text form of the action being evaluated
  TextMap facts;                           // tested by a rule's facts conditions
  TextMap context;                         // tested by a rule's context conditions
  tessil_contracts::Timestamp requested_at;
  std::uint16_t schema_version;

  friend bool operator==(const PolicyInput&, const PolicyInput&) = default;
};

// All twelve keys are required except "facts" and "context", which default to
// empty; a key given twice, in the record or in either map, is refused.
[[nodiscard]] json::Result<PolicyInput> read_policy_input(json::Element element);

// The twelve keys in declaration order; "facts" and "context" are written even
// when empty.
json::Value to_json(const PolicyInput& input);

// The canonical JSON of the input, the bytes a decision's input_hash commits
// to: the same as tessil_crypto::to_canonical_json(to_json(input)), with its
// error when two fact or context keys are equal once composed.
[[nodiscard]] std::expected<std::string, tessil_error::CoreError> canonical_json(
    const PolicyInput& input);

}  // namespace tessil_policy
