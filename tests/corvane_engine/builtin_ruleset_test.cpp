/*
 * Checks the compiled-in ruleset field by field: its id, product, version and lack of a decision
 * lifetime, then every rule by position against a table, then the one fact condition of the first
 * rule. Because rules are compared by index, reordering, adding or dropping a rule fails here
 * first.
 */
#include "corvane_engine/builtin_ruleset.hpp"

#include <gtest/gtest.h>

namespace corvane_engine {
namespace {

using tessil_policy::Decision;

TEST(BuiltinRulesetTest, HoldsExactlyItsFourRules) {
  auto verified = builtin_ruleset();
  ASSERT_TRUE(verified.has_value()) << verified.error().message();
  const tessil_policy::PolicyRuleset& ruleset = verified->ruleset();
  EXPECT_EQ(ruleset.ruleset_id.to_string(), "636f7276-616e-6500-0000-000000000021");
  EXPECT_EQ(ruleset.product_id.as_str(), "corvane");
  EXPECT_EQ(ruleset.version, 1u);
  EXPECT_FALSE(ruleset.decision_ttl_seconds.has_value());

  // One row per rule, in ruleset order. fact_conditions is the size of the rule's facts map, which
  // is the only narrowing any rule uses, since the loop requires every rule to leave context,
  // actor type and resource type unset.
  const struct {
    const char* rule_id;
    const char* rule_name;
    const char* action;
    std::size_t fact_conditions;
    Decision effect;
  } expected[] = {
      {"high-risk-start-inside-change-window",
       "high-risk flow may start inside an open change window", "corvane:flow.start-high-risk", 1,
       Decision::Allow},
      {"high-risk-start-outside-change-window", "otherwise a high-risk flow does not start",
       "corvane:flow.start-high-risk", 0, Decision::Deny},
      {"rollout-needs-a-human", "a rollout is promptable, not automatic", "corvane:update.rollout",
       0, Decision::RequireApproval},
      {"notify-ops", "telling operations something is always permitted", "corvane:notify.ops", 0,
       Decision::Allow},
  };
  // This is an assertion and not an expectation because the loop runs to the ruleset's size and
  // would read past the table if the ruleset held more rules.
  ASSERT_EQ(ruleset.rules.size(), std::size(expected));
  for (std::size_t i = 0; i < ruleset.rules.size(); ++i) {
    SCOPED_TRACE(expected[i].rule_id);
    const tessil_policy::PolicyRule& rule = ruleset.rules[i];
    EXPECT_EQ(rule.rule_id, expected[i].rule_id);
    EXPECT_EQ(rule.rule_name, expected[i].rule_name);
    EXPECT_EQ(rule.action.canonical(), expected[i].action);
    EXPECT_EQ(rule.facts.size(), expected[i].fact_conditions);
    EXPECT_TRUE(rule.context.empty());
    EXPECT_FALSE(rule.actor_type.has_value());
    EXPECT_FALSE(rule.resource_type.has_value());
    EXPECT_EQ(rule.effect, expected[i].effect);
  }
  // The count above only proves the first rule has one condition; at() throws if that condition is
  // not keyed change_window.
  const auto& window = ruleset.rules[0].facts.at("change_window");
  EXPECT_EQ(window.test, (decltype(window.test){tessil_policy::PolicyCondition::Equals{"open"}}));
}

}  // namespace
}  // namespace corvane_engine
