#pragma once
// The checks of a ruleset beyond its keys: what signing refuses, and rules
// that can never decide.

#include "findings.hpp"
#include "tessil_policy/ruleset.hpp"

namespace corvane_lint {

// REQUIRES: `root` is where `ruleset` was read from.
void lint_ruleset(const tessil_policy::PolicyRuleset& ruleset, const Place& root,
                  Findings& findings);

}  // namespace corvane_lint
