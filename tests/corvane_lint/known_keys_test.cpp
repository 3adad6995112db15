/*
 * Checks the unknown-key finding in each kind of container the cases cover: template, step, step
 * kind, adapter action, edge, ruleset, rule, condition, signed envelope, and a template inside
 * one. Stray members are added through the builders' extra arguments, or by insert(1, ...) just
 * after the root's opening brace. finding_lines recognises the kind, lints the text and renders
 * each finding as one line. The expected lines show three things: the pointer reaches the key
 * itself, the message names its container, adding the timer kind, the condition op or the adapter
 * name, and a near miss is an error that suggests the key it resembles.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane_lint/lint.hpp"
#include "lint_documents.hpp"

namespace corvane_lint {
namespace {

// What the readers ignore: a near miss of a known key is an error (what it
// said is lost), any other key a warning.
TEST(KnownKeysTest, FindsEveryKeyTheReaderIgnores) {
  // An adapter step kind whose action holds both plan_reference and a slip of it, so only the slip
  // is reported, under the adapter's name.
  const std::string adapter =
      R"({"kind":"adapter_action","action":{"adapter":"lunnet_rollout_handoff",)"
      R"("plan_reference":"p","plan_referense":"x"}})";
  // findings lists the expected lines in lint's order; the "only known keys" case expects none,
  // which shows the builders themselves add no unknown key.
  const struct {
    const char* label;
    std::string text;
    std::vector<std::string> findings;
  } cases[] = {
      {"only known keys", flow({step(1, "Start")}, {}), {}},
      {"the template's",
       flow({step(1, "Start")}, {}).insert(1, R"("descripton":"x",)"),
       {"/descripton error unknown-key: unknown key \"descripton\" in the template is ignored "
        "\u2014 did you mean \"description\"?"}},
      {"a step's",
       flow({step(1, "Start", test_support::manual_task(), R"(,"nmae":"x","comment":"c")")}, {}),
       {"/steps/0/nmae error unknown-key: unknown key \"nmae\" in a step is ignored \u2014 did you "
        "mean \"name\"?",
        "/steps/0/comment warning unknown-key: unknown key \"comment\" in a step is ignored "
        "\u2014 remove it: nothing reads it"}},
      {"a step kind's",
       flow({step(1, "Wait", R"({"kind":"timer","duraton_seconds":5,"duration_seconds":5})")}, {}),
       {"/steps/0/kind/duraton_seconds error unknown-key: unknown key \"duraton_seconds\" in a "
        "step kind timer is ignored \u2014 did you mean \"duration_seconds\"?"}},
      {"an adapter action's",
       flow({step(1, "Hand over", adapter)}, {}),
       {"/steps/0/kind/action/plan_referense error unknown-key: unknown key \"plan_referense\" in "
        "an adapter action lunnet_rollout_handoff is ignored \u2014 did you mean "
        "\"plan_reference\"?"}},
      {"an edge's",
       flow({step(1, "Start"), step(2, "Next")}, {edge(1, 2, R"(,"wehn":"eu")")}),
       {"/edges/0/wehn error unknown-key: unknown key \"wehn\" in an edge is ignored \u2014 did "
        "you mean \"when\"?"}},
      {"a ruleset's",
       ruleset({rule("rollout", "update.rollout")}).insert(1, R"("verison":1,)"),
       {"/verison error unknown-key: unknown key \"verison\" in the ruleset is ignored \u2014 did "
        "you mean \"version\"?"}},
      {"a rule's",
       ruleset({rule("eu", "update.rollout", "allow",
                     R"(,"fatcs":{"region":{"op":"equals","value":"eu"}})")}),
       {"/rules/0/fatcs error unknown-key: unknown key \"fatcs\" in a rule is ignored \u2014 did "
        "you mean \"facts\"?"}},
      {"a condition's",
       ruleset({rule("eu", "update.rollout", "allow",
                     R"(,"facts":{"region":{"op":"equals","value":"eu","vaule":"us"}})")}),
       {"/rules/0/facts/region/vaule error unknown-key: unknown key \"vaule\" in a condition "
        "equals is ignored \u2014 did you mean \"value\"?"}},
      {"a signed envelope's",
       envelope(ruleset({rule("rollout", "update.rollout")}), R"(,"signatur":"")"),
       {"/signatur error unknown-key: unknown key \"signatur\" in the signed envelope is ignored "
        "\u2014 did you mean \"signature\"?"}},
      {"a signed template's",
       envelope(flow({step(1, "Start", test_support::manual_task(), R"(,"nmae":"x")")}, {})),
       {"/payload/steps/0/nmae error unknown-key: unknown key \"nmae\" in a step is ignored "
        "\u2014 did you mean \"name\"?"}},
  };
  // EXPECT_EQ on vectors also compares order, so in the step case the "nmae" error must come
  // before the "comment" warning, as they stand in the text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(finding_lines(c.text), c.findings);
  }
}

}  // namespace
}  // namespace corvane_lint
