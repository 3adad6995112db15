/*
 * Runs the test cases a bundle ships against a ruleset and reports the outcome. run_policy_cases()
 * evaluates each case and records whether it passed. The other functions only read those results:
 * as one line per case, a count summary, a JSON document, a one-line failure count or the first
 * failing line. Each result points at its test in the vector it was run from, so that vector must
 * stay alive and unchanged while the results are used.
 */
#include "pellory_bundle/policy_cases.hpp"

#include <algorithm>

#include "json/quoted.hpp"
#include "tessil_policy/evaluate.hpp"

namespace pellory_bundle {
namespace {

using tessil_policy::kDecisionNames;

// Searches every matched rule, not just the first, so an expected rule that matched after another
// one still counts.
bool rule_matched(const tessil_policy::PolicyDecision& decision, const std::string& rule_id) {
  return std::ranges::any_of(decision.matched_rules, [&](const tessil_policy::MatchedRule& rule) {
    return rule.rule_id == rule_id;
  });
}

// "deny (rule outside-window)", or "deny" when no rule is named.
std::string outcome_text(tessil_policy::Decision decision, const std::string* rule) {
  std::string text(kDecisionNames.json_name(decision));
  if (rule) text += " (rule " + json::escape_for_display(*rule) + ")";
  return text;
}

}  // namespace

// A passing case is just "pass" and the name. A failing one names the expected outcome, then after
// an em dash either the evaluation error or the decision reached with its explanation.
std::string policy_case_line(const PolicyCaseResult& result) {
  const pellory_contracts::PolicyTest& test = *result.test;
  const std::string name = json::escape_for_display(test.name);
  if (result.passed) return "pass " + name;
  const std::string expected =
      outcome_text(test.expected_decision, test.expect_rule ? &*test.expect_rule : nullptr);
  if (!result.decision) {
    return "FAIL " + name + ": expected " + expected + ", got no decision \u2014 " +
           json::escape_for_display(result.decision.error());
  }
  const tessil_policy::PolicyDecision& decision = *result.decision;
  // Only the first matched rule is shown: with expect_rule b and matches [a], the line shows rule
  // a. A case with matches [a, b] and the right decision passed and never gets here.
  const std::string got = outcome_text(
      decision.decision,
      decision.matched_rules.empty() ? nullptr : &decision.matched_rules.front().rule_id);
  return "FAIL " + name + ": expected " + expected + ", got " + got + " \u2014 " +
         json::escape_for_display(decision.explanation);
}

std::vector<PolicyCaseResult> run_policy_cases(
    const tessil_policy::PolicyRuleset& ruleset,
    const std::vector<pellory_contracts::PolicyTest>& tests, tessil_contracts::Timestamp now,
    tessil_contracts::IdSource& ids) {
  std::vector<PolicyCaseResult> results;
  results.reserve(tests.size());
  for (const pellory_contracts::PolicyTest& test : tests) {
    auto decision = tessil_policy::evaluate(ruleset, test.input, test.action, now, ids);
    // An evaluation error fails the case and keeps only the error's message; the remaining tests
    // still run.
    if (!decision) {
      results.push_back({&test, std::unexpected(decision.error().message()), false});
      continue;
    }
    // expect_rule is checked only when it is set; with it unset, reaching the expected decision
    // alone passes.
    const bool passed = decision->decision == test.expected_decision &&
                        (!test.expect_rule || rule_matched(*decision, *test.expect_rule));
    results.push_back({&test, std::move(*decision), passed});
  }
  return results;
}

std::size_t failed_cases(const std::vector<PolicyCaseResult>& results) {
  return static_cast<std::size_t>(
      std::ranges::count_if(results, [](const PolicyCaseResult& r) { return !r.passed; }));
}

std::string policy_cases_text(const std::vector<PolicyCaseResult>& results) {
  std::string text;
  for (const PolicyCaseResult& result : results) text += policy_case_line(result) + "\n";
  const std::size_t failed = failed_cases(results);
  // For example, five results with two failures give "3 passed, 2 failed, 5 case(s)"; no results
  // give all zeros.
  text += std::to_string(results.size() - failed) + " passed, " + std::to_string(failed) +
          " failed, " + std::to_string(results.size()) + " case(s)";
  return text;
}

json::Value policy_cases_json(const std::vector<PolicyCaseResult>& results) {
  json::Array cases;
  for (const PolicyCaseResult& result : results) {
    const pellory_contracts::PolicyTest& test = *result.test;
    json::Object entry;
    entry.add("name", test.name);
    entry.add("passed", result.passed);
    entry.add("expected_decision", kDecisionNames.to_json(test.expected_decision));
    entry.add("expect_rule", test.expect_rule ? json::Value(*test.expect_rule) : json::Value());
    // A case whose evaluation failed gets a null decision and an extra error key holding the
    // message.
    if (result.decision) {
      entry.add("decision", tessil_policy::to_json(*result.decision));
    } else {
      entry.add("decision", json::Value());
      entry.add("error", result.decision.error());
    }
    cases.emplace_back(std::move(entry));
  }
  const std::size_t failed = failed_cases(results);
  json::Object out;
  out.add("cases", json::Value(std::move(cases)));
  out.add("passed", json::Value::unsigned_integer(results.size() - failed));
  out.add("failed", json::Value::unsigned_integer(failed));
  return json::Value(std::move(out));
}

std::string policy_cases_failed(const std::vector<PolicyCaseResult>& results) {
  return std::to_string(failed_cases(results)) + " of " + std::to_string(results.size()) +
         " policy test case(s) failed";
}

std::string first_failed_case(const std::vector<PolicyCaseResult>& results) {
  const auto failed =
      std::ranges::find_if(results, [](const PolicyCaseResult& r) { return !r.passed; });
  // Empty text when every case passed, including when there are no cases.
  return failed == results.end() ? std::string() : policy_case_line(*failed);
}

}  // namespace pellory_bundle
