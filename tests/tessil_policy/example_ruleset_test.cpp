// The example ruleset shipped in examples/ must read, validate and decide the
// policy check of the example change-rollout template as its rules intend.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "json/document.hpp"
#include "json/writer.hpp"
#include "policy_fixtures.hpp"
#include "tessil_policy/evaluate.hpp"
#include "tessil_policy/ruleset.hpp"
#include "test_support/fixed_ids.hpp"

namespace tessil_policy {
namespace {

// Reads in binary mode, so line endings stay as written and the comparison below is byte for byte.
// A missing file fails the test and yields an empty string.
std::string read_example(const std::string& name) {
  std::ifstream file(std::string(EXAMPLES_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(file.is_open()) << name;
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Parses the shipped change-window ruleset. value() assumes it reads without error.
PolicyRuleset example_ruleset() {
  const json::Document document = policy_fixtures::parse_document(read_example("rulesets/change-window.json"));
  return read_policy_ruleset(document.root()).value();
}

// The action of the example template's one policy_check step, named the way
// the engine names it: the product, a colon, the step's dotted action text.
std::string template_policy_action() {
  const json::Document document =
      policy_fixtures::parse_document(read_example("change-rollout.json"));
  const json::Element root = document.root();
  std::optional<json::Element> steps;
  // Scans the root's members for steps, keeping the last one if the key repeats.
  for (std::size_t i = 0; i < root.size(); ++i) {
    if (root.member(i).key() == "steps") steps = root.member(i).value();
  }
  if (!steps) return {};
  for (std::size_t s = 0; s < steps->size(); ++s) {
    const json::Element step = steps->element(s);
    std::optional<std::string> kind;
    std::optional<std::string> action;
    for (std::size_t m = 0; m < step.size(); ++m) {
      // Only a step's kind member is inspected. Inside it, kind names the step type, and action
      // holds the action text when it is a string.
      if (step.member(m).key() != "kind") continue;
      const json::Element kind_object = step.member(m).value();
      for (std::size_t k = 0; k < kind_object.size(); ++k) {
        const json::Member member = kind_object.member(k);
        if (member.key() == "kind") kind = member.value().as_string();
        if (member.key() == "action" && member.value().type() == json::Type::String) {
          action = member.value().as_string();
        }
      }
    }
    // Returns the first policy_check step that has an action, prefixed with the product and a
    // colon, or an empty string if there is none.
    if (kind == "policy_check" && action) return "corvane:" + *action;
  }
  return {};
}

TEST(ExampleRulesetTest, ReadsValidatesAndIsWrittenInTheSystemsOwnForm) {
  const std::string text = read_example("rulesets/change-window.json");
  const PolicyRuleset ruleset = example_ruleset();
  EXPECT_EQ(ruleset.product_id.as_str(), "corvane");
  auto valid = ruleset.validate();
  EXPECT_TRUE(valid.has_value()) << valid.error().message();
  // Writing the parsed ruleset back must reproduce the file exactly, so the example has to be kept
  // in the writer's own pretty form.
  EXPECT_EQ(json::write_pretty(to_json(ruleset)), text);
}

TEST(ExampleRulesetTest, DecidesTheChangeRolloutPolicyCheckByChangeWindow) {
  const std::string action = template_policy_action();
  // Pins the action, so a change to the template shows up here rather than as a silent mismatch
  // with the rules.
  ASSERT_EQ(action, "corvane:flow.start-high-risk");
  const PolicyRuleset ruleset = example_ruleset();
  const struct {
    const char* label;
    std::optional<std::string> change_window;
    Decision decision;
    std::string rule_id;
  } cases[] = {
      {"open window", "open", Decision::Allow, "high-risk-start-inside-change-window"},
      {"emergency", "emergency", Decision::RequireApproval, "high-risk-start-in-emergency"},
      {"closed window", "closed", Decision::Deny, "high-risk-start-outside-change-window"},
      {"no window fact", std::nullopt, Decision::Deny, "high-risk-start-outside-change-window"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    PolicyInput input = policy_fixtures::input(action);
    // The no-window case leaves facts empty, and the ruleset must then reach the same deny rule as
    // for a closed window.
    if (c.change_window) input.facts = {{"change_window", *c.change_window}};
    // The same template context is supplied in every case, so only the change_window fact varies.
    input.context = {{"template_id", "8e81973e-0bec-47b0-b898-d190f9ebdacc"},
                     {"template_version", "3"}};
    test_support::CountingIdSource ids;
    auto decision = evaluate(ruleset, input, policy_fixtures::action_id(action),
                             policy_fixtures::at("2026-05-01T10:00:00Z"), ids);
    ASSERT_TRUE(decision.has_value()) << decision.error().message();
    EXPECT_EQ(decision->decision, c.decision);
    ASSERT_EQ(decision->matched_rules.size(), 1u);
    EXPECT_EQ(decision->matched_rules[0].rule_id, c.rule_id);
    // Evaluated at 10:00:00 and expiring at 10:15:00, so the example ruleset carries a 900-second
    // time to live.
    EXPECT_EQ(decision->expires_at, policy_fixtures::at("2026-05-01T10:15:00Z"));
  }
}

}  // namespace
}  // namespace tessil_policy
