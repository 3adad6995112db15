/*
 * Checks ruleset findings: a blank rule_id is reported as invalid-ruleset with an empty pointer,
 * and an empty rule_name is a warning. It also checks shadowing, where an earlier rule of the same
 * action matches every input a later one matches. Shadowing is an error when the two effects
 * differ and a warning when they agree, with different fix advice. Rules of different actions do
 * not shadow each other, and inside an envelope the pointer gains a /payload prefix.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane_lint/lint.hpp"
#include "lint_documents.hpp"

namespace corvane_lint {
namespace {

// A "present" condition on region, which matches any input that kApac matches, so placed first it
// shadows a kApac rule.
const std::string kAnyRegion = R"(,"facts":{"region":{"op":"present"}})";
// Matches only region "apac", the narrower of the two conditions.
const std::string kApac = R"(,"facts":{"region":{"op":"equals","value":"apac"}})";

// The sound case and the shadowed cases hold the same two conditions in opposite order, so order
// alone decides whether shadowing is found. A rule_id of one space counts as empty.
TEST(RulesetLintTest, FindsWhatSigningRefusesAndRulesThatNeverDecide) {
  const struct {
    const char* label;
    std::string text;
    std::vector<std::string> findings;
  } cases[] = {
      {"a sound ruleset",
       ruleset({rule("apac", "update.rollout", "deny", kApac),
                rule("any-region", "update.rollout", "allow", kAnyRegion)}),
       {}},
      {"a rule of a blank id",
       ruleset({rule(" ", "update.rollout")}),
       {" error invalid-ruleset: rule at index 0 has an empty rule_id \u2014 fix it as the message "
        "says; "
        "`policy sign` refuses the ruleset until then"}},
      {"a rule of an empty name",
       ruleset({rule("rollout", "update.rollout", "allow", R"(,"rule_name":"")")}),
       {"/rules/0/rule_name warning empty-name: rule \"rollout\" has an empty name \u2014 name "
        "the rule, or leave rule_name out; explanations show it"}},
      {"a rule shadowed by one of another effect",
       ruleset({rule("any-region", "update.rollout", "allow", kAnyRegion),
                rule("apac", "update.rollout", "deny", kApac)}),
       {"/rules/1 error shadowed-rule: rule \"apac\" never decides: the earlier rule "
        "\"any-region\" matches every input it matches \u2014 move it above rule \"any-region\", "
        "or narrow that rule's conditions"}},
      {"a rule shadowed by one of the same effect",
       ruleset({rule("any-region", "update.rollout", "allow", kAnyRegion),
                rule("apac", "update.rollout", "allow", kApac)}),
       {"/rules/1 warning shadowed-rule: rule \"apac\" never decides: the earlier rule "
        "\"any-region\" matches every input it matches \u2014 remove it; the earlier rule "
        "already has its effect"}},
      {"rules of other actions",
       ruleset({rule("any-region", "update.rollout", "allow", kAnyRegion),
                rule("apac", "update.pause", "deny", kApac)}),
       {}},
      {"a signed ruleset",
       envelope(ruleset({rule("any-region", "update.rollout", "allow", kAnyRegion),
                         rule("apac", "update.rollout", "deny", kApac)})),
       {"/payload/rules/1 error shadowed-rule: rule \"apac\" never decides: the earlier rule "
        "\"any-region\" matches every input it matches \u2014 move it above rule \"any-region\", "
        "or narrow that rule's conditions"}},
  };
  // Each case's text is recognised, so the envelope case is linted as a signed ruleset without
  // naming its kind.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(finding_lines(c.text), c.findings);
  }
}

}  // namespace
}  // namespace corvane_lint
