/*
 * Tests RulesetPolicyClient, which answers an action for a workflow instance under a policy
 * ruleset, stamping each decision with a time fixed when the client is made and an id from a
 * shared id source. decide returns a PolicyOutcome whose effect is Unknown and whose decision is
 * absent for a malformed action; evaluate returns the decision or an error saying why. The tests
 * cover the compiled-in ruleset, the hashed input a decision commits to, that a reused client
 * answers as a fresh one would, which rule a decision names, and refusal of another product's
 * ruleset.
 */
#include "corvane_engine/ruleset_policy_client.hpp"

#include <gtest/gtest.h>

#include "corvane_engine/builtin_ruleset.hpp"
#include "tessil_crypto/canonical.hpp"
#include "tessil_policy/input.hpp"
#include "tessil_policy/verified_ruleset.hpp"
#include "test_support/fixed_ids.hpp"

namespace corvane_engine {
namespace {

using corvane_contracts::WorkflowInstance;
using tessil_contracts::Timestamp;
using tessil_contracts::Uuid;
using tessil_policy::Decision;

// The client's fixed time: every decision checked here must carry it as evaluated_at, however late
// it is asked.
const Timestamp kAt = Timestamp::from_unix(1772600767, 0);

template <typename Id>
Id id(std::uint8_t n) {
  // Only the last byte varies with n, so id<TemplateId>(4) is the template id written out as text
  // in expected_hash below.
  return Id::from_uuid(Uuid::from_bytes({0, 0, 0, 0, 0, 0, 0x40, 0, 0x80, 0, 0, 0, 0, 0, 0, n}));
}

WorkflowInstance instance(corvane_contracts::Facts facts,
                          std::optional<corvane_contracts::StepId> current_step) {
  // Instance 1 of template 4 at version 9, in tenant 2 and workspace 3, running; only the facts
  // and the current step vary per call, and the later tests change single fields of the result.
  return WorkflowInstance{1, id<corvane_contracts::InstanceId>(1),
                          id<tessil_contracts::TenantId>(2), id<tessil_contracts::WorkspaceId>(3),
                          id<corvane_contracts::TemplateId>(4), 9, "nightly",
                          corvane_contracts::InstanceStatus::Running, current_step,
                          std::move(facts), {}, {}, {}, {}, kAt, std::nullopt};
}

class RulesetPolicyClientTest : public ::testing::Test {
 protected:
  // Builds a client on the compiled-in ruleset at kAt, drawing ids from ids_, and reports the
  // error message if that fails.
  RulesetPolicyClient builtin() {
    auto client = RulesetPolicyClient::builtin(kAt, ids_);
    EXPECT_TRUE(client.has_value()) << client.error().message();
    return std::move(*client);
  }
  // Shared by every client one test makes, so two clients in a test never hand out the same
  // decision id.
  test_support::CountingIdSource ids_;
};

TEST_F(RulesetPolicyClientTest, DecidesUnderTheCompiledInRuleset) {
  const struct {
    const char* label;
    const char* action;
    corvane_contracts::Facts facts;
    Decision effect;
    // An empty string means a decision that matched no rule, the NotApplicable case.
    const char* matched_rule;  // null: no decision at all
  } cases[] = {
      {"open window", "flow.start-high-risk", {{"change_window", "open"}}, Decision::Allow,
       "high-risk-start-inside-change-window"},
      {"closed window", "flow.start-high-risk", {{"change_window", "closed"}}, Decision::Deny,
       "high-risk-start-outside-change-window"},
      {"no window fact", "flow.start-high-risk", {}, Decision::Deny,
       "high-risk-start-outside-change-window"},
      {"rollout", "update.rollout", {}, Decision::RequireApproval, "rollout-needs-a-human"},
      {"notify", "notify.ops", {}, Decision::Allow, "notify-ops"},
      {"no rule applies", "flow.other", {}, Decision::NotApplicable, ""},
      {"upper-case letter", "Flow.Start", {}, Decision::Unknown, nullptr},
      {"empty segment", "flow..start", {}, Decision::Unknown, nullptr},
      {"seven segments", "a.b.c.d.e.f.g", {}, Decision::Unknown, nullptr},
      {"empty action", "", {}, Decision::Unknown, nullptr},
  };
  const RulesetPolicyClient client = builtin();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const PolicyOutcome outcome = client.decide(c.action, instance(c.facts, std::nullopt));
    EXPECT_EQ(outcome.effect, c.effect);
    // Malformed actions (upper case, an empty segment, seven segments, nothing at all) must yield
    // no decision record, not just an Unknown effect.
    ASSERT_EQ(outcome.decision.has_value(), c.matched_rule != nullptr);
    if (!outcome.decision) continue;
    EXPECT_EQ(outcome.decision->decision, c.effect);
    EXPECT_EQ(outcome.decision->evaluated_at, kAt);
    // Only "no rule applies" reaches here with an empty name, and its decision lists no matched
    // rules.
    if (*c.matched_rule == '\0') {
      EXPECT_TRUE(outcome.decision->matched_rules.empty());
    } else {
      ASSERT_EQ(outcome.decision->matched_rules.size(), 1u);
      EXPECT_EQ(outcome.decision->matched_rules[0].rule_id, c.matched_rule);
    }
  }
}

// evaluate() is decide() with the reason kept: the same decision where there
// is one, and the malformed action named where there is none.
TEST_F(RulesetPolicyClientTest, EvaluateKeepsWhyThereIsNoDecision) {
  const RulesetPolicyClient client = builtin();
  const auto decided = client.evaluate("notify.ops", instance({}, std::nullopt));
  ASSERT_TRUE(decided.has_value()) << decided.error().message();
  EXPECT_EQ(decided->decision, Decision::Allow);

  const struct {
    const char* action;
    const char* message_start;
  } cases[] = {
      {"Flow.Start", "not a valid policy action: Flow.Start: "},
      {"flow..start", "not a valid policy action: flow..start: "},
      {"flow\nstart", "not a valid policy action: flow\\nstart: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    const auto refused = client.evaluate(c.action, instance({}, std::nullopt));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), PolicyClientErrorKind::InvalidAction);
    // Checked by prefix because the message goes on after the trailing colon with the reason the
    // action was refused.
    EXPECT_TRUE(refused.error().message().starts_with(c.message_start))
        << refused.error().message();
    // decide turns the same refusal into an Unknown effect rather than an error.
    EXPECT_EQ(client.decide(c.action, instance({}, std::nullopt)).effect, Decision::Unknown);
  }
}

// The decision commits to its input by hash, which shows exactly what the
// client asked: the step id only when there is a current step, and the time
// fixed when the client was made.
TEST_F(RulesetPolicyClientTest, BuildsTheInputFromTheInstance) {
  const RulesetPolicyClient client = builtin();
  const auto step = id<corvane_contracts::StepId>(5);
  // Rebuilds the input the client should send: the facts become the attribute map, the action
  // gains the "corvane:" prefix, the actor is the System actor "corvane-engine", and the context
  // holds template id and version.
  const auto expected_hash = [&](bool with_step) {
    tessil_policy::TextMap context{{"template_id", "00000000-0000-4000-8000-000000000004"},
                                   {"template_version", "9"}};
    // The step id joins the context only when the instance has a current step; without one the key
    // is absent, not empty.
    if (with_step) context.emplace("step_id", step.to_string());
    const tessil_policy::PolicyInput input{id<tessil_contracts::TenantId>(2),
                                           id<tessil_contracts::WorkspaceId>(3),
                                           *corvane_product(),
                                           "workflow_instance",
                                           "00000000-0000-4000-8000-000000000001",
                                           tessil_policy::PolicyActorType::System,
                                           "corvane-engine",
                                           "corvane:notify.ops",
                                           {{"region", "eu"}},
                                           context,
                                           kAt,
                                           1};
    // Hashed with BLAKE3 over the canonical JSON form, so the client must encode the same fields
    // the same way for the hashes to match.
    return tessil_crypto::blake3_hash(*tessil_crypto::to_canonical_json(tessil_policy::to_json(input)));
  };
  const auto without = client.decide("notify.ops", instance({{"region", "eu"}}, std::nullopt));
  const auto with = client.decide("notify.ops", instance({{"region", "eu"}}, step));
  ASSERT_TRUE(without.decision.has_value() && with.decision.has_value());
  EXPECT_EQ(without.decision->input_hash, expected_hash(false));
  EXPECT_EQ(with.decision->input_hash, expected_hash(true));
  // Same input, same time, whenever asked; only the decision id is new.
  const auto again = client.decide("notify.ops", instance({{"region", "eu"}}, step));
  EXPECT_EQ(again.decision->input_hash, with.decision->input_hash);
  // The decision id comes from ids_ on each call, so it is the one field that changes.
  EXPECT_NE(again.decision->decision_id, with.decision->decision_id);
}

// One client answers every policy check of a run: every answer must commit
// to exactly the input a client asked for the first time would build.
TEST_F(RulesetPolicyClientTest, AQuestionAfterAnotherBindsTheInputAsAFirstQuestionDoes) {
  const auto step = id<corvane_contracts::StepId>(5);
  const auto other_step = id<corvane_contracts::StepId>(6);
  // Copies the instance, applies one change and returns the copy, leaving the base case untouched.
  const auto with = [](WorkflowInstance i, auto change) {
    change(i);
    return i;
  };
  const struct {
    const char* label;
    const char* action;
    WorkflowInstance instance;
  } questions[] = {
      {"first", "notify.ops", instance({{"region", "eu"}}, step)},
      {"next step", "notify.ops", instance({{"region", "eu"}}, other_step)},
      {"no step", "notify.ops", instance({{"region", "eu"}}, std::nullopt)},
      {"step again", "notify.ops", instance({{"region", "eu"}}, step)},
      {"another action", "flow.start-high-risk", instance({{"region", "eu"}}, step)},
      {"a fact changed", "flow.start-high-risk", instance({{"region", "us"}}, step)},
      {"a fact added", "flow.start-high-risk",
       instance({{"region", "us"}, {"change_window", "open"}}, step)},
      {"no facts", "flow.start-high-risk", instance({}, step)},
      {"another instance", "notify.ops",
       with(instance({}, step),
            [](WorkflowInstance& i) { i.instance_id = id<corvane_contracts::InstanceId>(7); })},
      {"another template version", "notify.ops",
       with(instance({}, step), [](WorkflowInstance& i) { i.template_version = 10; })},
      {"another template", "notify.ops",
       with(instance({}, step),
            [](WorkflowInstance& i) { i.template_id = id<corvane_contracts::TemplateId>(8); })},
      {"another tenant", "notify.ops",
       with(instance({}, step),
            [](WorkflowInstance& i) { i.tenant_id = id<tessil_contracts::TenantId>(9); })},
      {"another workspace", "notify.ops",
       with(instance({}, step),
            [](WorkflowInstance& i) { i.workspace_id = id<tessil_contracts::WorkspaceId>(9); })},
  };
  const RulesetPolicyClient asked_before = builtin();
  for (const auto& q : questions) {
    SCOPED_TRACE(q.label);
    const PolicyOutcome outcome = asked_before.decide(q.action, q.instance);
    // A fresh client for every question is the reference; it shares ids_, so decision ids differ
    // and are not compared.
    const PolicyOutcome first = builtin().decide(q.action, q.instance);
    ASSERT_TRUE(outcome.decision.has_value() && first.decision.has_value());
    EXPECT_EQ(outcome.decision->input_hash, first.decision->input_hash);
    EXPECT_EQ(outcome.effect, first.effect);
    EXPECT_EQ(outcome.decision->explanation, first.decision->explanation);
    EXPECT_EQ(outcome.decision->matched_rules, first.decision->matched_rules);
  }
}

// Two rules alike in action, effect and (absent) name, told apart only by the
// step they hold for: each check of a run names the rule that matched it, and
// that id is what the transition record hashes.
TEST_F(RulesetPolicyClientTest, EachDecisionNamesTheRuleThatMatchedIt) {
  const auto first_step = id<corvane_contracts::StepId>(5);
  const auto second_step = id<corvane_contracts::StepId>(6);
  // Both rules share the action, effect and absent fields; only the step_id condition, equal to
  // the step's text, tells them apart.
  const auto for_step = [](std::string rule_id, corvane_contracts::StepId step) {
    tessil_policy::PolicyRule rule{std::move(rule_id),
                                   std::nullopt,
                                   tessil_policy::PolicyActionId::from_str("corvane:notify.ops").value(),
                                   std::nullopt,
                                   std::nullopt,
                                   {},
                                   {{"step_id", {tessil_policy::PolicyCondition::Equals{step.to_string()}}}},
                                   Decision::Allow};
    return rule;
  };
  // A ruleset for Corvane's own product holding just these two rules, so create accepts it.
  auto ruleset = tessil_policy::VerifiedRuleset::create(
      tessil_contracts::PolicyId::from_uuid(Uuid::from_bytes(
          {0, 0, 0, 0, 0, 0, 0x40, 0, 0x80, 0, 0, 0, 0, 0, 0, 0x21})),
      *corvane_product(), 1, {for_step("s1", first_step), for_step("s2", second_step)});
  ASSERT_TRUE(ruleset.has_value()) << ruleset.error().message();
  auto client = RulesetPolicyClient::create(std::move(*ruleset), kAt, ids_);
  ASSERT_TRUE(client.has_value()) << client.error().message();

  // Returning to the first step after the second checks that a match is not left over from the
  // previous call.
  for (const auto& [step, rule_id] : {std::pair{first_step, "s1"}, std::pair{second_step, "s2"},
                                      std::pair{first_step, "s1"}}) {
    SCOPED_TRACE(rule_id);
    const PolicyOutcome outcome = client->decide("notify.ops", instance({}, step));
    ASSERT_TRUE(outcome.decision.has_value());
    ASSERT_EQ(outcome.decision->matched_rules.size(), 1u);
    EXPECT_EQ(outcome.decision->matched_rules[0].rule_id, rule_id);
    // The trailing space makes the id end there, so a longer id that merely begins with it would
    // not pass.
    EXPECT_NE(outcome.decision->explanation.find(std::string("matched rule ") + rule_id + " "),
              std::string::npos)
        << outcome.decision->explanation;
  }
}

TEST_F(RulesetPolicyClientTest, RefusesAnotherProductsRuleset) {
  auto acme = tessil_contracts::ProductId::create("acme");
  ASSERT_TRUE(acme.has_value());
  // A ruleset with no rules at all, so the refusal can only come from the product it governs.
  auto ruleset = tessil_policy::VerifiedRuleset::create(id<tessil_contracts::PolicyId>(9), *acme,
                                                        1, {});
  ASSERT_TRUE(ruleset.has_value()) << ruleset.error().message();
  auto client = RulesetPolicyClient::create(std::move(*ruleset), kAt, ids_);
  ASSERT_FALSE(client.has_value());
  EXPECT_EQ(client.error().kind(), PolicyClientErrorKind::ForeignProduct);
  EXPECT_EQ(client.error().message(),
            "ruleset governs product acme, but this is Corvane \u2014 refusing to enforce "
            "another product's policy");
}

TEST(PolicyClientErrorTest, DisplaysEachKind) {
  // The product id failure message wraps the reason it was given.
  EXPECT_EQ(PolicyClientError::product_id_failed("bad slug").message(),
            "could not build the corvane product id: bad slug");
  EXPECT_EQ(
      PolicyClientError::invalid_ruleset(tessil_policy::PolicyRulesetError::zero_decision_ttl())
          .message(),
      "policy ruleset invalid: ruleset sets decision_ttl_seconds to 0, so every decision would "
      "expire the moment it was issued \u2014 omit the field to mean \"no expiry\"");
}

}  // namespace
}  // namespace corvane_engine
