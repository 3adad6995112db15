#pragma once
// The ruleset compiled into the program, in force when no other is given:
// high-risk flows start only inside an open change window, rollouts need a
// human, notifying operations is always permitted.

#include <expected>

#include "corvane_engine/ruleset_policy_client.hpp"
#include "tessil_policy/verified_ruleset.hpp"

namespace corvane_engine {

// Ruleset 636f7276-616e-6500-0000-000000000021, product "corvane", version 1,
// no decision expiry, four rules. InvalidRuleset or ProductIdFailed could
// only come from a fault in the compiled-in data.
[[nodiscard]] std::expected<tessil_policy::VerifiedRuleset, PolicyClientError> builtin_ruleset();

}  // namespace corvane_engine
