#pragma once
// Policy test cases (`PolicyTest` records) run against a ruleset: each case's
// input is evaluated as written and its decision compared with the expected
// one. A policy bundle carries cases of its own; `policy test` runs a file of
// them.

#include <expected>
#include <string>
#include <vector>

#include "json/value.hpp"
#include "pellory_contracts/policy_bundle_body.hpp"
#include "tessil_contracts/id_source.hpp"
#include "tessil_contracts/timestamp.hpp"
#include "tessil_policy/decision.hpp"
#include "tessil_policy/ruleset.hpp"

namespace pellory_bundle {

struct PolicyCaseResult {
  const pellory_contracts::PolicyTest* test;  // into the list that was run
  // The decision, or why evaluation gave none (a case that fails).
  std::expected<tessil_policy::PolicyDecision, std::string> decision;
  bool passed;
};

// Every case of `tests`, in order, evaluated at `now`. A case passes when the
// decision is the expected one and, when it names a rule, that rule decided.
// REQUIRES: `tests` outlives the results.
[[nodiscard]] std::vector<PolicyCaseResult> run_policy_cases(
    const tessil_policy::PolicyRuleset& ruleset,
    const std::vector<pellory_contracts::PolicyTest>& tests, tessil_contracts::Timestamp now,
    tessil_contracts::IdSource& ids);

// The number of failed cases.
[[nodiscard]] std::size_t failed_cases(const std::vector<PolicyCaseResult>& results);

// The line of one case: "pass NAME", or "FAIL NAME: expected DECISION (rule
// RULE), got DECISION (rule RULE) — EXPLANATION", the rules where named.
[[nodiscard]] std::string policy_case_line(const PolicyCaseResult& result);

// One line per case ("pass NAME", or "FAIL NAME: expected …, got … — why"),
// then the summary line; names and explanations escaped for display.
[[nodiscard]] std::string policy_cases_text(const std::vector<PolicyCaseResult>& results);

// {"cases": [{"name", "passed", "expected_decision", "expect_rule",
// "decision" (the decision record, or null), "error" (when there is no
// decision)}…], "passed": N, "failed": N}
[[nodiscard]] json::Value policy_cases_json(const std::vector<PolicyCaseResult>& results);

// The error a run with failed cases ends with: "N of M policy test case(s)
// failed".
[[nodiscard]] std::string policy_cases_failed(const std::vector<PolicyCaseResult>& results);

// The line of the first failed case, or empty when none failed.
[[nodiscard]] std::string first_failed_case(const std::vector<PolicyCaseResult>& results);

}  // namespace pellory_bundle
