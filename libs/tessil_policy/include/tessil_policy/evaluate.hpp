#pragma once
// Policy evaluation: one ruleset decides one action for one input. The first
// rule that matches decides; there is no precedence between effects.

#include <expected>

#include "tessil_contracts/id_source.hpp"
#include "tessil_contracts/ids.hpp"
#include "tessil_contracts/timestamp.hpp"
#include "tessil_error/core_error.hpp"
#include "tessil_policy/action_id.hpp"
#include "tessil_policy/decision.hpp"
#include "tessil_policy/input.hpp"
#include "tessil_policy/ruleset.hpp"

namespace tessil_policy {

// The decision of `ruleset` on `action` for `input`, evaluated at `now`.
//
// Fails with a Validation error when the input names another action than
// `action` or another product than the ruleset's, since its input_hash would
// then commit to something other than what was decided; and with the encoding
// error when the input has no canonical JSON. An action of another product, or
// an input no rule matches, is not an error but a NotApplicable decision.
//
// A rule matches when its action equals `action`, its actor_type and
// resource_type (when set) equal the input's, and every condition of its facts
// and then its context holds for the input's value under the same key. The
// decision carries the next decision id of `ids` (taken on success only),
// severity Medium for Deny and Fail and Info otherwise, and expires
// decision_ttl_seconds after `now` when the ruleset sets that.
//
// Callers pass a ruleset that has passed validate(); evaluation itself relies
// on none of those checks and decides any ruleset the same way.
[[nodiscard]] std::expected<PolicyDecision, tessil_error::CoreError> evaluate(
    const PolicyRuleset& ruleset, const PolicyInput& input, const PolicyActionId& action,
    tessil_contracts::Timestamp now, tessil_contracts::IdSource& ids);

}  // namespace tessil_policy
