/*
 * Tests the shadowing checks for policy rules at three levels. The first level asks whether one
 * condition holds for every value another condition admits. The second asks whether an earlier
 * rule matches every input a later rule matches, and the third asks which earlier rule in a list
 * is the first to do so. Each table row pairs the two sides with the expected answer, and
 * SCOPED_TRACE names the failing row. Range conditions relate to text values through their plain
 * integer spelling, so "5" falls inside InRange{0, 9} while "05" falls outside AtLeast{0}.
 */
#include "tessil_policy/shadowing.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "policy_fixtures.hpp"

namespace tessil_policy {
namespace {

using policy_fixtures::rule;
using C = PolicyCondition;

// Lets the last two rows check coverage at the upper int64 limit, including that limit's decimal
// text used as an Equals value.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// A condition covers another when every value the narrower one admits is also admitted by the
// broader one. For example, OneOf{"1","2","3"} covers InRange{1, 3} because that range holds
// exactly those three integers, while OneOf{"1","3"} misses "2". A finite list never covers an
// unbounded AtLeast, and NotEquals{"7"} fails over AtLeast{5} because 7 lies inside the range.
TEST(ShadowingTest, ConditionCoversWhatItHoldsForWheneverTheNarrowerHolds) {
  const struct {
    const char* label;
    PolicyCondition broader;
    PolicyCondition narrower;
    bool covers;
  } cases[] = {
      {"same equality", {C::Equals{"eu"}}, {C::Equals{"eu"}}, true},
      {"other equality", {C::Equals{"eu"}}, {C::Equals{"us"}}, false},
      {"list holding the value", {C::OneOf{{"eu", "us"}}}, {C::Equals{"us"}}, true},
      {"list within a list", {C::OneOf{{"eu", "us", "uk"}}}, {C::OneOf{{"uk", "eu"}}}, true},
      {"list beyond a list", {C::OneOf{{"eu"}}}, {C::OneOf{{"eu", "us"}}}, false},
      {"presence over a value", {C::Present{}}, {C::Equals{""}}, true},
      {"presence over a range", {C::Present{}}, {C::AtLeast{0}}, true},
      {"presence over absence", {C::Present{}}, {C::Absent{}}, false},
      {"absence over absence", {C::Absent{}}, {C::Absent{}}, true},
      {"value over presence", {C::Equals{"eu"}}, {C::Present{}}, false},
      {"inequality over another value", {C::NotEquals{"us"}}, {C::Equals{"eu"}}, true},
      {"inequality over its own value", {C::NotEquals{"eu"}}, {C::Equals{"eu"}}, false},
      {"same inequality", {C::NotEquals{"eu"}}, {C::NotEquals{"eu"}}, true},
      {"inequality over presence", {C::NotEquals{"eu"}}, {C::Present{}}, false},
      {"inequality over a range without its value", {C::NotEquals{"x"}}, {C::AtLeast{5}}, true},
      {"inequality over a range with its value", {C::NotEquals{"7"}}, {C::AtLeast{5}}, false},
      {"wider range", {C::AtLeast{5}}, {C::InRange{6, 9}}, true},
      {"range reaching below", {C::AtLeast{5}}, {C::InRange{4, 9}}, false},
      {"at most over in range", {C::AtMost{9}}, {C::InRange{-3, 9}}, true},
      {"at least over at most", {C::AtLeast{0}}, {C::AtMost{3}}, false},
      {"list over a small range", {C::OneOf{{"1", "2", "3"}}}, {C::InRange{1, 3}}, true},
      {"list missing one of a small range", {C::OneOf{{"1", "3"}}}, {C::InRange{1, 3}}, false},
      {"equality over a one-value range", {C::Equals{"-4"}}, {C::InRange{-4, -4}}, true},
      {"list over a huge range", {C::OneOf{{"1"}}}, {C::AtLeast{1}}, false},
      {"range over its strict texts", {C::InRange{0, 9}}, {C::Equals{"5"}}, true},
      {"range over a text not in strict form", {C::AtLeast{0}}, {C::Equals{"05"}}, false},
      {"range up to the largest integer", {C::AtLeast{kMax}}, {C::InRange{kMax, kMax}}, true},
      {"equality over the largest integer",
       {C::Equals{std::to_string(kMax)}},
       {C::InRange{kMax, kMax}},
       true},
  };
  for (const auto& c : cases) {
    // Attaches the row's label to any failure in this iteration, so the table keeps running and
    // still names the broken case.
    SCOPED_TRACE(c.label);
    EXPECT_EQ(condition_covers(c.broader, c.narrower), c.covers);
  }
}

// The later rule restricts actor type, resource type, one fact and one context key, and each
// earlier rule starts unrestricted and changes one thing. The earlier rule allows while the later
// one denies, yet coverage can still hold, so rule_covers compares what the rules match, not what
// they decide.
TEST(ShadowingTest, RuleCoversOnlyWhatItMatchesForEveryInputOfTheLater) {
  const PolicyRule later = [] {
    PolicyRule r = rule("later", "corvane:update.rollout", Decision::Deny);
    r.actor_type = PolicyActorType::System;
    r.resource_type = "workflow_instance";
    r.facts = {{"region", {C::Equals{"us"}}}};
    r.context = {{"step_id", {C::Present{}}}};
    return r;
  }();
  // Builds a fresh rule for the same action and then applies the row's edit, so each row states
  // only how it differs.
  const auto earlier = [](auto change) {
    PolicyRule r = rule("earlier", "corvane:update.rollout", Decision::Allow);
    change(r);
    return r;
  };
  const struct {
    const char* label;
    PolicyRule earlier;
    bool covers;
  } cases[] = {
      {"no restriction at all", earlier([](PolicyRule&) {}), true},
      {"the same restrictions", earlier([&](PolicyRule& r) {
         r.actor_type = later.actor_type;
         r.resource_type = later.resource_type;
         r.facts = later.facts;
         r.context = later.context;
       }),
       true},
      {"a broader fact test", earlier([](PolicyRule& r) {
         r.facts = {{"region", {C::OneOf{{"eu", "us"}}}}};
       }),
       true},
      {"another action",
       earlier([](PolicyRule& r) { r.action = policy_fixtures::action_id("corvane:update.stop"); }),
       false},
      {"another actor type", earlier([](PolicyRule& r) { r.actor_type = PolicyActorType::User; }),
       false},
      {"another resource type", earlier([](PolicyRule& r) { r.resource_type = "ticket"; }), false},
      {"a fact the later rule does not test", earlier([](PolicyRule& r) {
         // An earlier rule that tests a key the later rule never tests can reject inputs the later
         // rule accepts, so it does not cover.
         r.facts = {{"tier", {C::Present{}}}};
       }),
       false},
      {"a narrower fact test", earlier([](PolicyRule& r) {
         r.facts = {{"region", {C::Equals{"eu"}}}};
       }),
       false},
      {"a context test on a fact's key", earlier([](PolicyRule& r) {
         // Facts and context are matched separately: a context test on "region" is not met by the
         // later rule's fact of that name.
         r.context = {{"region", {C::Equals{"us"}}}};
       }),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(rule_covers(c.earlier, later), c.covers);
  }
}

// shadowing_rule(rules, i) looks only at rules before index i and returns the index of the first
// one that covers rule i, or nullopt. Rule 3 is covered by rules 0, 1 and 2 alike, and the answer
// is 0, the earliest.
TEST(ShadowingTest, NamesTheFirstEarlierRuleThatCovers) {
  PolicyRule eu = rule("eu", "corvane:update.rollout", Decision::Allow);
  eu.facts = {{"region", {C::Equals{"eu"}}}};
  PolicyRule any_region = rule("any-region", "corvane:update.rollout", Decision::Deny);
  any_region.facts = {{"region", {C::Present{}}}};
  PolicyRule all = rule("all", "corvane:update.rollout", Decision::Deny);
  PolicyRule eu_again = eu;
  eu_again.rule_id = "eu-again";
  const std::vector<PolicyRule> rules = {eu, any_region, all, eu_again};

  // Index 0 has no earlier rules, so nothing can shadow it.
  EXPECT_EQ(shadowing_rule(rules, 0), std::nullopt);
  EXPECT_EQ(shadowing_rule(rules, 1), std::nullopt);  // eu matches only part of it
  EXPECT_EQ(shadowing_rule(rules, 2), std::nullopt);  // nor does any-region match a missing key
  EXPECT_EQ(shadowing_rule(rules, 3), 0u);
}

}  // namespace
}  // namespace tessil_policy
