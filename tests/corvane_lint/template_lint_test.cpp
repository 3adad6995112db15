/*
 * Checks the findings lint reports on templates, case by case: empty names, step kinds that cannot
 * run, policy checks held against a ruleset, edges no run takes, the faults validation refuses,
 * and a template inside a signed bundle. Each table of Cases goes through expect_findings, which
 * renders the findings of each case's text with finding_lines and compares them in order. Steps
 * and edges come from the lint_documents.hpp builders and test_support step kinds, and step_id(n)
 * gives the id of step n.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "corvane_lint/lint.hpp"
#include "lint_documents.hpp"

namespace corvane_lint {
namespace {

using test_support::branch;
using test_support::policy_check;
using test_support::step_id;

// A branch kind on the fact "region", used by the "Choose" steps; the branch messages quote that
// fact name.
const std::string kRegion = branch("region");

// One labelled case: the document text and the finding lines expected from it, in lint's order.
struct Case {
  const char* label;
  std::string text;
  std::vector<std::string> findings;
};

// The same ruleset pointer is passed for every case. With null, a policy check's action is checked
// for form only, never for a rule that decides it.
void expect_findings(const std::vector<Case>& cases,
                     const tessil_policy::PolicyRuleset* ruleset = nullptr) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(finding_lines(c.text, ruleset), c.findings);
  }
}

// A branch is sound with distinct whens plus one edge without a when; one second is the least
// duration and expiry that pass.
TEST(TemplateLintTest, FindsNothingInASoundFlow) {
  expect_findings({
      {"a chain", flow({step(1, "Start"), step(2, "Next")}, {edge(1, 2)}), {}},
      {"a branch with a when and a default",
       flow({step(1, "Choose", kRegion), step(2, "EU"), step(3, "Other")},
            {edge(1, 2, R"(,"when":"eu")"), edge(1, 3)}),
       {}},
      {"timers and approvals of one second",
       flow({step(1, "Wait", test_support::timer(1)), step(2, "Ask", test_support::approval(1))},
            {edge(1, 2)}),
       {}},
  });
}

// The template name of one space is reported, so blank counts as empty there. Each finding points
// at the name member, not at its step.
TEST(TemplateLintTest, FindsEmptyNames) {
  expect_findings({
      {"the template's",
       flow({step(1, "Start")}, {}, " "),
       {"/name warning empty-name: the template has an empty name \u2014 name the flow; `verify` "
        "shows it"}},
      {"a step's",
       flow({step(1, "Start"), step(2, "")}, {edge(1, 2)}),
       {"/steps/1/name warning empty-name: step " + step_id(2) +
        " has an empty name \u2014 name the step; approval gates and reports show it"}},
  });
}

// Each fault points at the member inside kind. A blank fact gives empty-fact and an empty action
// gives empty-action, while a malformed action gives invalid-action with the parser's reason
// appended. The last case shows that a well-formed but misspelt action passes when no ruleset is
// given.
TEST(TemplateLintTest, FindsWhatStepKindsCannotRun) {
  expect_findings({
      {"a timer of no time",
       flow({step(1, "Wait", test_support::timer(0))}, {}),
       {"/steps/0/kind/duration_seconds error not-positive: timer must be positive \u2014 give it "
        "1 second or more"}},
      {"an approval that expires at once",
       flow({step(1, "Ask", test_support::approval(0))}, {}),
       {"/steps/0/kind/expires_in_seconds error not-positive: approval expiry must be positive "
        "\u2014 give it 1 second or more"}},
      {"a branch on no fact",
       flow({step(1, "Choose", branch(" ")), step(2, "Next")}, {edge(1, 2)}),
       {"/steps/0/kind/fact error empty-fact: branch \"Choose\" tests a fact with no name \u2014 "
        "name the instance fact whose value picks the edge, such as region"}},
      {"a policy check of no action",
       flow({step(1, "Check", policy_check(""))}, {}),
       {"/steps/0/kind/action error empty-action: policy check \"Check\" names no action \u2014 "
        "name the action to check, such as update.rollout"}},
      {"a policy check of no action id",
       flow({step(1, "Check", policy_check("Update Rollout!"))}, {}),
       {"/steps/0/kind/action error invalid-action: not a valid policy action: Update Rollout!: "
        "invalid Slug identifier: may contain only lowercase ASCII letters, digits and hyphens "
        "\u2014 write lower-case words joined by dots, such as update.rollout"}},
      {"a policy check with no ruleset to hold it against",
       flow({step(1, "Check", policy_check("update.rolout"))}, {}),
       {}},
  });
}

// The ruleset has one rule for update.rollout, and actions are quoted with the "corvane:" product
// prefix added. A near miss such as "update.rolout" gets a did-you-mean. "door.open", close to no
// action, gets general advice instead. The ruleset is read once and passed by address to every
// case.
TEST(TemplateLintTest, HoldsPolicyChecksAgainstTheRuleset) {
  const json::Document rules = parse(ruleset({rule("rollout", "update.rollout")}));
  const auto read = read_any_ruleset(rules.root());
  ASSERT_TRUE(read.has_value()) << read.error().message();
  expect_findings(
      {
          {"an action a rule decides",
           flow({step(1, "Check", policy_check("update.rollout"))}, {}),
           {}},
          {"a misspelt action",
           flow({step(1, "Check", policy_check("update.rolout"))}, {}),
           {"/steps/0/kind/action error no-matching-rule: no rule of the ruleset can decide "
            "action \"corvane:update.rolout\" of policy check \"Check\", so a run that reaches it "
            "fails \u2014 did you mean \"update.rollout\"?"}},
          {"an action far from any",
           flow({step(1, "Check", policy_check("door.open"))}, {}),
           {"/steps/0/kind/action error no-matching-rule: no rule of the ruleset can decide "
            "action \"corvane:door.open\" of policy check \"Check\", so a run that reaches it "
            "fails \u2014 add a rule for the action to the ruleset, or check its spelling"}},
      },
      &*read);
}

// A when on a non-branch step is only a warning. A missing default is a warning at the branch
// step. A second default edge, or a repeated when, is an error at the later edge, since only the
// first is taken. In the last case the step's warning precedes the edge's error because findings
// follow text position, and steps stand before edges.
TEST(TemplateLintTest, FindsEdgesNoRunTakes) {
  expect_findings({
      {"a when on a step that is no branch",
       flow({step(1, "Start"), step(2, "Next")}, {edge(1, 2, R"(,"when":"eu")")}),
       {"/edges/0/when warning when-ignored: edge from \"Start\" has a `when`, but only a branch "
        "step reads it \u2014 remove the `when`, or make the step a branch"}},
      {"a branch without a default edge",
       flow({step(1, "Choose", kRegion), step(2, "EU")}, {edge(1, 2, R"(,"when":"eu")")}),
       {"/steps/0 warning branch-no-default: branch \"Choose\" has no default edge: a run whose "
        "fact \"region\" matches no `when` fails \u2014 add an edge without `when` for every "
        "other value"}},
      {"a branch with two default edges",
       flow({step(1, "Choose", kRegion), step(2, "EU"), step(3, "Other")},
            {edge(1, 2), edge(1, 3)}),
       {"/edges/1 error branch-defaults: branch \"Choose\" has 2 default edges; only the first is "
        "ever taken \u2014 give this edge a `when`, or remove it"}},
      {"a branch with two edges of one `when`, and no default",
       flow({step(1, "Choose", kRegion), step(2, "EU"), step(3, "Also EU"), step(4, "US")},
            {edge(1, 2, R"(,"when":"eu")"), edge(1, 4, R"(,"when":"us")"),
             edge(1, 3, R"(,"when":"eu")")}),
       {"/steps/0 warning branch-no-default: branch \"Choose\" has no default edge: a run whose "
        "fact \"region\" matches no `when` fails \u2014 add an edge without `when` for every "
        "other value",
        "/edges/2/when error branch-same-when: branch \"Choose\" has 2 edges with `when` "
        "\"eu\"; only the first is ever taken \u2014 give this edge another `when`, or remove it"}},
  });
}

// The first step no edge leads to is the start step, and any later one is an error. When every
// step has an incoming edge, the start-steps finding sits at /steps, followed by the cycle. In
// "steps only a cycle leads to", Loop leads to Lost, so Lost is no start step. There, each
// unreachable step is reported, and the cycle is reported once at its first step, listed from that
// step back to itself. The three lines are ordered by their pointers' places in the text.
TEST(TemplateLintTest, PlacesWhatValidationRefuses) {
  expect_findings({
      {"no steps",
       flow({}, {}),
       {"/steps error no-steps: the template has no steps \u2014 add the steps the flow runs"}},
      {"a repeated step id",
       flow({step(1, "Start"), step(1, "Again")}, {}),
       {"/steps/1/step_id error duplicate-step-id: step \"Again\" has the id of an earlier step, " +
        step_id(1) + " \u2014 give every step its own step_id"}},
      {"an edge to no step",
       flow({step(1, "Start")}, {edge(1, 9)}),
       {"/edges/0/to error unknown-step: edge names step " + step_id(9) +
        ", which no step has \u2014 use the step_id of a step of this template"}},
      {"an edge from no step",
       flow({step(1, "Start"), step(2, "Next")}, {edge(1, 2), edge(9, 2)}),
       {"/edges/1/from error unknown-step: edge names step " + step_id(9) +
        ", which no step has \u2014 use the step_id of a step of this template"}},
      {"a second start step",
       flow({step(1, "Start"), step(2, "Next"), step(3, "Lost")}, {edge(1, 2)}),
       {"/steps/2 error start-steps: step \"Lost\" is a start step besides the first, "
        "\"Start\": no edge leads to it, and a flow has exactly one start step \u2014 add an edge "
        "that leads to it, or remove it"}},
      {"no start step",
       flow({step(1, "Start"), step(2, "Next")}, {edge(1, 2), edge(2, 1)}),
       {"/steps error start-steps: the template has no start step: an edge leads to every step "
        "\u2014 remove the edge that leads to the step the flow starts at",
        "/steps/0 error cycle: steps form a cycle: \"Start\" \u2192 \"Next\" \u2192 \"Start\" "
        "\u2014 remove an edge of the cycle; a flow cannot loop"}},
      {"steps only a cycle leads to",
       flow({step(1, "Start"), step(2, "Lost"), step(3, "Loop")}, {edge(2, 3), edge(3, 2)}),
       {"/steps/1 error unreachable-step: step \"Lost\" cannot be reached from the start step "
        "\"Start\" \u2014 add an edge that leads to it, or remove it",
        "/steps/1 error cycle: steps form a cycle: \"Lost\" \u2192 \"Loop\" \u2192 \"Lost\" "
        "\u2014 remove an edge of the cycle; a flow cannot loop",
        "/steps/2 error unreachable-step: step \"Loop\" cannot be reached from the start step "
        "\"Start\" \u2014 add an edge that leads to it, or remove it"}},
      {"a cycle",
       flow({step(1, "Start"), step(2, "Build"), step(3, "Test")},
            {edge(1, 2), edge(2, 3), edge(3, 2)}),
       {"/steps/1 error cycle: steps form a cycle: \"Build\" \u2192 \"Test\" \u2192 \"Build\" "
        "\u2014 remove an edge of the cycle; a flow cannot loop"}},
  });
}

// A bundle is linted through its payload, so the pointers gain /payload, and the sound bundle's
// envelope adds nothing.
TEST(TemplateLintTest, LintsTheTemplateOfABundle) {
  expect_findings({
      {"a sound bundle", envelope(flow({step(1, "Start")}, {})), {}},
      {"a bundle of a flow with a fault",
       envelope(flow({step(1, "Start"), step(2, "Next")}, {edge(1, 2, R"(,"when":"eu")")})),
       {"/payload/edges/0/when warning when-ignored: edge from \"Start\" has a `when`, but only a "
        "branch step reads it \u2014 remove the `when`, or make the step a branch"}},
  });
}

}  // namespace
}  // namespace corvane_lint
