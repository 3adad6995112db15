#pragma once
// The checks of a template beyond its keys: what validation refuses, named
// where it lies, and what it lets pass that would not run as meant.

#include "corvane_contracts/workflow_template.hpp"
#include "findings.hpp"
#include "tessil_policy/ruleset.hpp"

namespace corvane_lint {

// REQUIRES: `root` is where `workflow_template` was read from.
void lint_template(const corvane_contracts::WorkflowTemplate& workflow_template, const Place& root,
                   const tessil_policy::PolicyRuleset* ruleset, Findings& findings);

}  // namespace corvane_lint
