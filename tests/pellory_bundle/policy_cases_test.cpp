#include "pellory_bundle/policy_cases.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "json/value.hpp"
#include "test_support/fixed_ids.hpp"
#include "test_support/policy_bundle_fixtures.hpp"

namespace pellory_bundle {
namespace {

using pellory_contracts::PolicyTest;
using tessil_contracts::Timestamp;
using tessil_policy::Decision;

const Timestamp kAt = Timestamp::from_unix(1772600767, 0);

// The engine's input on `action`; `input_action` names another one when set.
PolicyTest policy_case(std::string name, const char* action, Decision expected,
                       std::optional<std::string> rule, const char* input_action = nullptr) {
  return PolicyTest{
      std::move(name),
      tessil_policy::PolicyInput{tessil_contracts::TenantId(),
                                 tessil_contracts::WorkspaceId(),
                                 tessil_contracts::ProductId::create("corvane").value(),
                                 "workflow_instance",
                                 "i",
                                 tessil_policy::PolicyActorType::System,
                                 "corvane-engine",
                                 input_action ? input_action : action,
                                 {},
                                 {},
                                 kAt,
                                 1},
      tessil_policy::PolicyActionId::from_str(action).value(), expected, std::move(rule)};
}

TEST(PolicyCasesTest, APassNeedsTheDecisionAndTheNamedRule) {
  const std::vector<PolicyTest> tests = {
      policy_case("right", "corvane:flow.start", Decision::Allow, "start-allowed"),
      policy_case("no rule named", "corvane:flow.start", Decision::Allow, std::nullopt),
      policy_case("wrong decision", "corvane:flow.start", Decision::Deny, std::nullopt),
      policy_case("wrong rule", "corvane:flow.start", Decision::Allow, "other\nrule"),
      policy_case("no rule applies", "corvane:flow.stop", Decision::Allow, std::nullopt),
      policy_case("input of another action", "corvane:flow.start", Decision::Allow, std::nullopt,
                  "corvane:flow.stop"),
  };
  const struct {
    bool passed;
    const char* line_start;
  } expected[] = {
      {true, "pass right"},
      {true, "pass no rule named"},
      {false, "FAIL wrong decision: expected deny, got allow (rule start-allowed) \u2014 "},
      {false,
       "FAIL wrong rule: expected allow (rule other\\nrule), got allow (rule start-allowed) "
       "\u2014 "},
      {false, "FAIL no rule applies: expected allow, got not_applicable \u2014 "},
      {false, "FAIL input of another action: expected allow, got no decision \u2014 "},
  };
  test_support::CountingIdSource ids;
  const auto results = run_policy_cases(test_support::allow_start_ruleset(), tests, kAt, ids);
  ASSERT_EQ(results.size(), tests.size());
  for (std::size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(tests[i].name);
    EXPECT_EQ(results[i].test, &tests[i]);
    EXPECT_EQ(results[i].passed, expected[i].passed);
    const std::string line = policy_case_line(results[i]);
    EXPECT_TRUE(line.starts_with(expected[i].line_start)) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  }
  EXPECT_EQ(failed_cases(results), 4U);
  EXPECT_EQ(policy_cases_failed(results), "4 of 6 policy test case(s) failed");
  EXPECT_EQ(first_failed_case(results), policy_case_line(results[2]));
  const std::string text = policy_cases_text(results);
  EXPECT_TRUE(text.starts_with("pass right\npass no rule named\nFAIL wrong decision: ")) << text;
  EXPECT_TRUE(text.ends_with("\n2 passed, 4 failed, 6 case(s)")) << text;

  const json::Value listed = policy_cases_json(results);
  const auto& members = listed.as_object().members();
  ASSERT_EQ(members.size(), 3U);
  EXPECT_EQ(members[1].second.as_unsigned(), 2U);
  EXPECT_EQ(members[2].second.as_unsigned(), 4U);
  const json::Array& entries = members[0].second.as_array();
  ASSERT_EQ(entries.size(), tests.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(tests[i].name);
    const auto& fields = entries[i].as_object().members();
    std::vector<std::string> keys;
    for (const auto& field : fields) keys.push_back(field.first);
    // A case without a decision carries the evaluation's error instead.
    const bool decided = results[i].decision.has_value();
    std::vector<std::string> expected_keys = {"name", "passed", "expected_decision", "expect_rule",
                                              "decision"};
    if (!decided) expected_keys.push_back("error");
    EXPECT_EQ(keys, expected_keys);
    EXPECT_EQ(fields[0].second.as_string(), tests[i].name);
    EXPECT_EQ(fields[1].second.as_bool(), expected[i].passed);
    EXPECT_EQ(fields[3].second.type() == json::Type::Null, !tests[i].expect_rule.has_value());
    EXPECT_EQ(fields[4].second.type() == json::Type::Null, !decided);
  }
}

TEST(PolicyCasesTest, NoCasesPass) {
  test_support::CountingIdSource ids;
  const std::vector<PolicyTest> none;
  const auto results = run_policy_cases(test_support::allow_start_ruleset(), none, kAt, ids);
  EXPECT_EQ(failed_cases(results), 0U);
  EXPECT_EQ(first_failed_case(results), "");
  EXPECT_EQ(policy_cases_text(results), "0 passed, 0 failed, 0 case(s)");
}

}  // namespace
}  // namespace pellory_bundle
