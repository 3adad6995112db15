/*
 * Drives the engine end to end through start_instance and predict_run on in-memory templates,
 * loaded under the compiled-in ruleset. The fixture keeps one counting id source for the whole
 * test, and kNow fixes every timestamp, so whole instances come out identical from run to run and
 * can be compared byte for byte. The tests cover the outcome of each step kind, approval expiry,
 * branch choice, and hash chains over very long runs. They also check that every policy decision's
 * input_hash matches the input built for its step, that a prediction follows the same path and
 * inputs as a run, and the exact JSON an instance is written as.
 */
#include "corvane_engine/engine.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "builtin_definition.hpp"
#include "corvane_engine/ruleset_policy_client.hpp"
#include "json/writer.hpp"
#include "tessil_crypto/hash.hpp"
#include "tessil_policy/input.hpp"
#include "test_support/fixed_ids.hpp"
#include "test_support/template_reader.hpp"

namespace corvane_engine {
namespace {

using corvane_contracts::Facts;
using corvane_contracts::InstanceStatus;
using corvane_contracts::WorkflowInstance;
using test_support::adapter_action;
using test_support::approval;
using test_support::branch;
using test_support::notification;
using test_support::policy_check;
using test_support::step_id;
using test_support::TemplateBuilder;
using test_support::timer;

const tessil_contracts::Timestamp kNow = tessil_contracts::Timestamp::from_unix(1772600767, 0);

// Starts instances under the compiled-in ruleset with ids numbered from 1 and
// one fixed instant, so whole instances can be compared.
class EngineTest : public ::testing::Test {
 protected:
  // Every start loads a new definition and titles the instance "nightly". Because both calls take
  // ids_, successive starts within a test get successive ids.
  std::expected<WorkflowInstance, EngineError> start(const corvane_contracts::WorkflowTemplate& t,
                                                     Facts facts = {}) {
    return start_instance(builtin_definition(t, kNow, ids_), "nightly", std::move(facts), kNow,
                          ids_);
  }
  std::expected<WorkflowInstance, EngineError> start(const TemplateBuilder& builder,
                                                     Facts facts = {}) {
    return start(test_support::read_template(builder), std::move(facts));
  }
  // This mirrors start but calls predict_run. It draws from the same ids_, which is what lets a
  // later test reset the source and predict with the ids a run used.
  std::expected<PredictedRun, EngineError> predict(const TemplateBuilder& builder, Facts facts) {
    return predict_run(builtin_definition(test_support::read_template(builder), kNow, ids_),
                       std::move(facts), kNow, ids_);
  }

  test_support::CountingIdSource ids_;
};

// Collects each transition's reason in order, giving the path a run took as a list of words to
// compare.
std::vector<std::string> reasons(const WorkflowInstance& instance) {
  std::vector<std::string> out;
  for (const auto& record : instance.transitions) out.push_back(record.reason);
  return out;
}

TEST_F(EngineTest, CarriesOutEachStepKind) {
  // Every started instance's transitions begin with created and then started. then() adds this
  // prefix so each case lists only what follows.
  const std::vector<std::string> kStarted = {"created", "started"};
  const auto then = [&](std::vector<std::string> more) {
    std::vector<std::string> all = kStarted;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  const struct {
    const char* label;
    TemplateBuilder builder;
    Facts facts;
    InstanceStatus status;
    std::vector<std::string> reasons;
    // current_step is given as the builder's step number. Completed runs clear it, while failed
    // and waiting runs keep the step they stopped on.
    std::optional<int> current_step;
    std::size_t tasks;
    // A high-risk gate is named after its step and a policy approval after its action. A high-risk
    // approval step asks only under its own type ("board") and adds no second gate.
    std::vector<std::string> approval_types;
    // Adapter actions and notifications each queue one action. A step held at a high-risk gate
    // queues nothing while it waits.
    std::size_t actions;
    // Records whether the final transition carries a policy decision. Deny and NotApplicable keep
    // theirs, but a malformed action name fails with Unknown and no decision.
    bool decision_on_last;
  } cases[] = {
      {"manual task only", TemplateBuilder().step(1), {}, InstanceStatus::WaitingForTask,
       then({"manual task"}), 1, 1, {}, 0, false},
      {"adapter action, notification, end",
       TemplateBuilder().step(1, adapter_action()).step(2, notification("deploys")).edge(1, 2), {},
       InstanceStatus::Completed, then({"flow end"}), std::nullopt, 0, {}, 2, false},
      {"high-risk adapter action waits at a gate", TemplateBuilder().step(1, adapter_action(), "high"),
       {}, InstanceStatus::WaitingForApproval, then({"high-risk step requires approval"}), 1, 0,
       {"high-risk gate: step 1"}, 0, false},
      {"high-risk approval asks only once", TemplateBuilder().step(1, approval(600), "high"), {},
       InstanceStatus::WaitingForApproval, then({"approval requested"}), 1, 0, {"board"}, 0, false},
      {"policy allows inside the change window",
       TemplateBuilder().step(1, policy_check("flow.start-high-risk")).step(2, notification()).edge(1, 2),
       {{"change_window", "open"}}, InstanceStatus::Completed,
       then({"policy allowed 'flow.start-high-risk' with Allow", "flow end"}), std::nullopt, 0, {}, 1,
       false},
      {"policy denies outside it",
       TemplateBuilder().step(1, policy_check("flow.start-high-risk")).step(2).edge(1, 2), {},
       InstanceStatus::Failed, then({"policy blocked 'flow.start-high-risk' with Deny"}), 1, 0, {}, 0,
       true},
      {"malformed action is unknown, without decision",
       TemplateBuilder().step(1, policy_check("Flow.Start")), {}, InstanceStatus::Failed,
       then({"policy blocked 'Flow.Start' with Unknown"}), 1, 0, {}, 0, false},
      {"no rule applies", TemplateBuilder().step(1, policy_check("flow.other")), {},
       InstanceStatus::Failed, then({"policy blocked 'flow.other' with NotApplicable"}), 1, 0, {}, 0,
       true},
      {"policy requires approval", TemplateBuilder().step(1, policy_check("update.rollout")), {},
       InstanceStatus::WaitingForApproval, then({"policy requires approval"}), 1, 0,
       {"policy: update.rollout"}, 0, true},
      {"branch takes the matching edge",
       TemplateBuilder().step(1, branch("region")).step(2).step(3, timer(5)).step(4)
           .edge(1, 2, "us").edge(1, 3, "eu").edge(1, 4),
       {{"region", "eu"}}, InstanceStatus::WaitingForTimer, then({"timer"}), 3, 0, {}, 0, false},
      {"branch takes the default edge without the fact",
       TemplateBuilder().step(1, branch("region")).step(2).step(3, timer(5)).step(4)
           .edge(1, 2, "us").edge(1, 3, "eu").edge(1, 4),
       {}, InstanceStatus::WaitingForTask, then({"manual task"}), 4, 1, {}, 0, false},
      {"branch takes the default edge when nothing matches",
       TemplateBuilder().step(1, branch("region")).step(2, timer(5)).step(3).edge(1, 2, "us").edge(1, 3),
       {{"region", "apac"}}, InstanceStatus::WaitingForTask, then({"manual task"}), 3, 1, {}, 0, false},
      {"non-branch step follows its first edge",
       TemplateBuilder().step(1, notification()).step(2, timer(5)).step(3).edge(1, 2).edge(1, 3), {},
       InstanceStatus::WaitingForTimer, then({"timer"}), 2, 0, {}, 1, false},
      {"branch without edges ends the flow", TemplateBuilder().step(1, branch("unset")), {},
       InstanceStatus::Completed, then({"flow end"}), std::nullopt, 0, {}, 0, false},
      {"timer", TemplateBuilder().step(1, timer(30)), {}, InstanceStatus::WaitingForTimer,
       then({"timer"}), 1, 0, {}, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto instance = start(c.builder, c.facts);
    ASSERT_TRUE(instance.has_value()) << instance.error().message();
    EXPECT_EQ(instance->status, c.status);
    EXPECT_EQ(reasons(*instance), c.reasons);
    // The instance holds a StepId, so both sides are compared as text, with the case's number
    // turned into the builder's id by step_id.
    EXPECT_EQ(instance->current_step ? std::optional(instance->current_step->to_string())
                                     : std::nullopt,
              c.current_step ? std::optional(step_id(*c.current_step)) : std::nullopt);
    EXPECT_EQ(instance->tasks.size(), c.tasks);
    std::vector<std::string> types;
    for (const auto& a : instance->approvals) types.push_back(a.approval_type);
    EXPECT_EQ(types, c.approval_types);
    EXPECT_EQ(instance->actions.size(), c.actions);
    EXPECT_EQ(instance->transitions.back().policy_decision.has_value(), c.decision_on_last);
    // The instance status and the status its last transition moved to must agree in every case.
    EXPECT_EQ(instance->transitions.back().to, instance->status);
    const bool terminal = corvane_contracts::is_terminal(instance->status);
    // ended_at is set, to kNow, only for terminal statuses; an instance that is waiting leaves it
    // empty.
    EXPECT_EQ(instance->ended_at, terminal ? std::optional(kNow) : std::nullopt);
    EXPECT_TRUE(corvane_contracts::verify_transition_chain(instance->transitions));
  }
}

TEST_F(EngineTest, AllowedPolicyCheckLeavesADecidedRunningRecord) {
  auto instance = start(TemplateBuilder().step(1, policy_check("flow.start-high-risk")),
                        {{"change_window", "open"}});
  ASSERT_TRUE(instance.has_value());
  // Index 2 is the first record after created and started, the check's own record. It goes from
  // Running to Running because an allowed check lets the flow carry on.
  const auto& record = instance->transitions[2];
  EXPECT_EQ(record.from, InstanceStatus::Running);
  EXPECT_EQ(record.to, InstanceStatus::Running);
  ASSERT_TRUE(record.policy_decision.has_value());
  EXPECT_EQ(record.policy_decision->decision, tessil_policy::Decision::Allow);
  // The first matched rule must be the inside-window rule, which the ruleset test shows is
  // conditioned on change_window equal to open.
  EXPECT_EQ(record.policy_decision->matched_rules.at(0).rule_id,
            "high-risk-start-inside-change-window");
}

TEST_F(EngineTest, GateAndPolicyApprovalsExpireADayLaterSaturating) {
  auto gate = start(TemplateBuilder().step(1, notification(), "high"));
  ASSERT_TRUE(gate.has_value());
  // A high-risk gate on a plain notification expires 86400 seconds after kNow, one day later.
  EXPECT_EQ(gate->approvals.at(0).expires_at, kNow.saturating_add_seconds(86400));
  // The gated notification is held back, so no action is queued until the gate is approved.
  EXPECT_TRUE(gate->actions.empty());

  // This timeout is the largest int64. Adding it to kNow cannot fit, so the expiry must saturate
  // to Timestamp::max instead of wrapping.
  auto own = start(TemplateBuilder().step(1, approval(9'223'372'036'854'775'807LL)));
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(own->approvals.at(0).expires_at, tessil_contracts::Timestamp::max());
}

TEST_F(EngineTest, BranchWithoutMatchOrDefaultIsAnError) {
  // Loading this template passes, since builtin_definition's check holds. With region eu, the only
  // edge requires us and there is no unconditioned edge, so the failure comes while running,
  // reported as definition invalid.
  auto instance = start(TemplateBuilder().step(1, branch("region")).step(2).edge(1, 2, "us"),
                        {{"region", "eu"}});
  ASSERT_FALSE(instance.has_value());
  EXPECT_EQ(instance.error().message(),
            "definition invalid: branch on 'region' has no matching or default edge");
}

TEST_F(EngineTest, TwoInstancesOfOneTemplateHashDifferently) {
  const TemplateBuilder builder = TemplateBuilder().step(1);
  // Both starts use the same template and instant but take different ids from ids_. The instance
  // id is part of the first hashed record, so the two chains differ from their first hash.
  auto first = start(builder);
  auto second = start(builder);
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_NE(first->instance_id, second->instance_id);
  EXPECT_NE(first->transitions[0].hash, second->transitions[0].hash);
}

TEST_F(EngineTest, LongChainsRunWithoutRecursion) {
  // A million chained steps. The run must complete without a call frame per step, which at this
  // depth would risk exhausting the stack.
  const std::size_t count = 1'000'000;
  auto actions = start(test_support::chain_template(
      count, corvane_contracts::AdapterActionStep{corvane_contracts::WebhookNotification{"ops"}}));
  ASSERT_TRUE(actions.has_value()) << actions.error().message();
  EXPECT_EQ(actions->status, InstanceStatus::Completed);
  // Each webhook step queues exactly one action, so the action count equals the chain length.
  EXPECT_EQ(actions->actions.size(), count);
}

TEST_F(EngineTest, LongChainOfAllowedPolicyChecksRuns) {
  const std::size_t count = 100'000;
  auto checks = start(test_support::chain_template(
                          count, corvane_contracts::PolicyCheck{"flow.start-high-risk"}),
                      {{"change_window", "open"}});
  ASSERT_TRUE(checks.has_value()) << checks.error().message();
  EXPECT_EQ(checks->status, InstanceStatus::Completed);
  // The count is created, started, one Running record per allowed check and flow end: 100,000
  // checks give 100,003 records.
  EXPECT_EQ(checks->transitions.size(), count + 3);
  EXPECT_TRUE(corvane_contracts::verify_transition_chain(checks->transitions));
}

// Every decision of a long run binds the input it was made for: each
// input_hash is recomputed here from the policy input the engine builds for
// that step, for every step. Each run ends at a high-risk gate, a record that
// carries no decision, after thousands of checks; the gate record lands on a
// multiple of 1024, the boundary where any batching or reuse of hashing room
// would first mistake whose hash is whose.
TEST_F(EngineTest, EveryDecisionOfALongRunHashesItsOwnInput) {
  // Supplies the product the rebuilt policy input names, the same product the ruleset's rules are
  // keyed to.
  auto product = corvane_product();
  ASSERT_TRUE(product.has_value());
  auto action = tessil_policy::PolicyActionId::from_str("corvane:flow.start-high-risk");
  ASSERT_TRUE(action.has_value());
  const Facts facts = {{"change_window", "open"}};
  // The gate record sits at index checks + 2, so these counts put it at 4096, 5120 and 6144, which
  // are 4, 5 and 6 times 1024.
  for (const std::size_t checks : {std::size_t{4094}, std::size_t{5118}, std::size_t{6142}}) {
    SCOPED_TRACE(checks);
    // The chain is built one step longer than the number of checks; its last step is then replaced
    // by a high-risk webhook, so the run stops at that gate after exactly `checks` allowed
    // decisions.
    corvane_contracts::WorkflowTemplate chain = test_support::chain_template(
        checks + 1, corvane_contracts::PolicyCheck{"flow.start-high-risk"});
    chain.steps.back().kind =
        corvane_contracts::AdapterActionStep{corvane_contracts::WebhookNotification{"ops"}};
    chain.steps.back().risk = corvane_contracts::RiskLevel::High;
    auto run = start(chain, facts);
    ASSERT_TRUE(run.has_value()) << run.error().message();
    ASSERT_EQ(run->status, InstanceStatus::WaitingForApproval);
    // The count is created, started, one record per check and the gate record: for 4094 checks
    // that is 4097.
    ASSERT_EQ(run->transitions.size(), checks + 3);
    EXPECT_EQ(run->transitions.back().reason, "high-risk step requires approval");

    // Rebuilds the policy input for this run from the instance's tenant, workspace and id, a
    // system actor, the canonical action, the facts, the template's id and version as context, and
    // kNow as the evaluation time.
    tessil_policy::PolicyInput input{run->tenant_id,
                                     run->workspace_id,
                                     *product,
                                     "workflow_instance",
                                     run->instance_id.to_string(),
                                     tessil_policy::PolicyActorType::System,
                                     "corvane-engine",
                                     action->canonical(),
                                     facts,
                                     {{"template_id", chain.template_id.to_string()},
                                      {"template_version", std::to_string(chain.version)}},
                                     kNow,
                                     1};
    std::size_t wrong = 0;
    for (std::size_t step = 0; step < checks; ++step) {
      // Only step_id changes from one check to the next, so it is rewritten in place before the
      // input is serialized and hashed with BLAKE3.
      input.context["step_id"] = chain.steps[step].step_id.to_string();
      const auto canonical = tessil_policy::canonical_json(input);
      ASSERT_TRUE(canonical.has_value());
      // The decision for step i sits in record i + 2, after created and started.
      const auto& decision = run->transitions[step + 2].policy_decision;
      ASSERT_TRUE(decision.has_value()) << step;
      if (decision->input_hash != tessil_crypto::blake3_hash(*canonical)) {
        ADD_FAILURE() << "record " << step + 2 << " holds input_hash "
                      << decision->input_hash.to_string();
        // The loop stops after five mismatches, so a hash that is off for every step reports a few
        // records and does not flood the output.
        if (++wrong == 5) break;
      }
    }
  }
}

// A predicted run enters the steps start_instance enters, and past every
// wait goes on as if it had ended well.
TEST_F(EngineTest, PredictsThePathPastEveryWait) {
  using enum Park;
  using tessil_policy::Decision;
  // Each case lists every step the prediction should enter, its waits in the order they occur, its
  // policy effect, the end status and how many actions would be queued.
  const struct {
    const char* label;
    TemplateBuilder builder;
    Facts facts;
    // Per step entered: its step number, its waits, its policy effect.
    std::vector<std::tuple<int, std::vector<Park>, std::optional<Decision>>> path;
    InstanceStatus end;
    std::uint64_t actions;
  } cases[] = {
      {"every kind of wait",
       TemplateBuilder()
           .step(1, test_support::manual_task(), "high")
           .step(2, timer(5))
           .step(3, approval(60), "high")
           .step(4, policy_check("update.rollout"))
           .step(5, notification())
           .edge(1, 2)
           .edge(2, 3)
           .edge(3, 4)
           .edge(4, 5),
       {},
       {{1, {HighRiskGate, ManualTask}, {}},
        {2, {Timer}, {}},
        {3, {Approval}, {}},
        {4, {PolicyApproval}, Decision::RequireApproval},
        {5, {}, {}}},
       InstanceStatus::Completed,
       1},
      {"a high-risk policy check is gated, then decided",
       TemplateBuilder()
           .step(1, policy_check("flow.start-high-risk"), "high")
           .step(2, adapter_action())
           .edge(1, 2),
       {{"change_window", "open"}},
       {{1, {HighRiskGate}, Decision::Allow}, {2, {}, {}}},
       InstanceStatus::Completed,
       1},
      {"a denial ends the path there",
       TemplateBuilder().step(1, policy_check("flow.start-high-risk")).step(2).edge(1, 2),
       {},
       {{1, {}, Decision::Deny}},
       InstanceStatus::Failed,
       0},
      {"the branch follows the fact",
       TemplateBuilder()
           .step(1, branch("region"))
           .step(2, notification())
           .step(3, timer(5))
           .step(4)
           .edge(1, 2, "us")
           .edge(1, 3, "eu")
           .edge(1, 4),
       {{"region", "eu"}},
       {{1, {}, {}}, {3, {Timer}, {}}},
       InstanceStatus::Completed,
       0},
      {"the branch takes the default edge without it",
       TemplateBuilder()
           .step(1, branch("region"))
           .step(2, notification())
           .step(3)
           .edge(1, 2, "us")
           .edge(1, 3),
       {},
       {{1, {}, {}}, {3, {ManualTask}, {}}},
       InstanceStatus::Completed,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto predicted = predict(c.builder, c.facts);
    ASSERT_TRUE(predicted.has_value()) << predicted.error().message();
    // The path has to match in length, so a prediction that stops early or goes past a denial
    // fails before the steps are compared.
    ASSERT_EQ(predicted->steps.size(), c.path.size());
    for (std::size_t i = 0; i < c.path.size(); ++i) {
      const auto& [number, parks, effect] = c.path[i];
      const PredictedStep& step = predicted->steps[i];
      SCOPED_TRACE(number);
      // Builder steps are numbered from 1 and added in order, while positions count from 0, so
      // step n is expected at position n - 1.
      EXPECT_EQ(step.position, static_cast<std::uint32_t>(number - 1));
      EXPECT_EQ(step.parks, parks);
      // Only policy checks carry an effect. A high-risk check is both gated and decided, as the
      // second case shows.
      EXPECT_EQ(step.policy ? std::optional(step.policy->effect) : std::nullopt, effect);
      // Every entered step except the last records the edge it left by; the last step, whether it
      // ends the flow or is denied, has none.
      EXPECT_EQ(step.edge.has_value(), i + 1 < c.path.size());
    }
    EXPECT_EQ(predicted->end, c.end);
    // Counts the adapter actions and notifications reached. In the first case only step 5's
    // notification counts, so the total is 1.
    EXPECT_EQ(predicted->would_queue_actions, c.actions);
  }
}

// Up to where a run stops, the prediction is that run: the same instance id
// from the same ids, so the same policy input, bound by the same hash.
TEST_F(EngineTest, PredictionDecidesOnTheInputTheRunDecidesOn) {
  const TemplateBuilder builder =
      TemplateBuilder().step(1, policy_check("flow.start-high-risk")).step(2).edge(1, 2);
  const Facts facts = {{"change_window", "open"}};
  auto run = start(builder, facts);
  // Resetting the source makes predict draw the same ids start did, so the predicted instance id,
  // and with it the policy input, equals the run's.
  ids_ = {};
  auto predicted = predict(builder, facts);
  ASSERT_TRUE(run.has_value() && predicted.has_value());
  ASSERT_TRUE(predicted->steps.at(0).policy->decision.has_value());
  // Record 2 is the run's check, after created and started. Equal hashes mean the prediction
  // decided on the very input the run did.
  EXPECT_EQ(predicted->steps[0].policy->decision->input_hash,
            run->transitions.at(2).policy_decision->input_hash);
}

// Whole instances, byte for byte. The first record's hash is BLAKE3 over
// {"at":"2026-03-04T05:06:07Z","from":"draft","instance_id":"00000000-0000-4000-8000-000000000001",
// "policy_decision":null,"previous_hash":null,"reason":"created","sequence":0,"to":"pending"},
// checked against an independent BLAKE3 implementation.
TEST_F(EngineTest, WritesWholeInstancesExactly) {
  const struct {
    const char* label;
    TemplateBuilder builder;
    std::string json;
  } cases[] = {
      {"waiting for a manual task", TemplateBuilder().step(1),
       R"json({"contract_version":1,"instance_id":"00000000-0000-4000-8000-000000000001","tenant_id":"22222222-2222-4222-8222-222222222222","workspace_id":"33333333-3333-4333-8333-333333333333","template_id":"11111111-1111-4111-8111-111111111111","template_version":7,"title":"nightly","status":"waiting_for_task","current_step":"00000000-0000-4000-8000-000000000001","facts":{},"tasks":[{"task_id":"00000000-0000-4000-8000-000000000002","instance_id":"00000000-0000-4000-8000-000000000001","step_id":"00000000-0000-4000-8000-000000000001","title":"Do it","description_encrypted":null,"status":"open","created_at":"2026-03-04T05:06:07Z","completed_at":null}],"approvals":[],"actions":[],"transitions":[{"sequence":0,"instance_id":"00000000-0000-4000-8000-000000000001","from":"draft","to":"pending","reason":"created","at":"2026-03-04T05:06:07Z","previous_hash":null,"hash":"blake3:e34cf19a6c1216d9be430a2c138c2ae4917e2a9d70bb7596da26ceb4148211b7"},{"sequence":1,"instance_id":"00000000-0000-4000-8000-000000000001","from":"pending","to":"running","reason":"started","at":"2026-03-04T05:06:07Z","previous_hash":"blake3:e34cf19a6c1216d9be430a2c138c2ae4917e2a9d70bb7596da26ceb4148211b7","hash":"blake3:d2e475c6d2f9dd6cc3cdd3295312ed69e7548a31f7b288aea2d70af9100b93e0"},{"sequence":2,"instance_id":"00000000-0000-4000-8000-000000000001","from":"running","to":"waiting_for_task","reason":"manual task","at":"2026-03-04T05:06:07Z","previous_hash":"blake3:d2e475c6d2f9dd6cc3cdd3295312ed69e7548a31f7b288aea2d70af9100b93e0","hash":"blake3:e9c081110d22887bed854aa4180b6846a4c3d83708dad3c3516eba47fba1f620"}],"started_at":"2026-03-04T05:06:07Z","ended_at":null})json"},
      {"completed after two queued actions",
       TemplateBuilder().step(1, adapter_action()).step(2, notification("deploys")).edge(1, 2),
       R"json({"contract_version":1,"instance_id":"00000000-0000-4000-8000-000000000003","tenant_id":"22222222-2222-4222-8222-222222222222","workspace_id":"33333333-3333-4333-8333-333333333333","template_id":"11111111-1111-4111-8111-111111111111","template_version":7,"title":"nightly","status":"completed","current_step":null,"facts":{},"tasks":[],"approvals":[],"actions":[{"action_id":"00000000-0000-4000-8000-000000000004","instance_id":"00000000-0000-4000-8000-000000000003","step_id":"00000000-0000-4000-8000-000000000001","action":{"adapter":"lunnet_rollout_handoff","plan_reference":"plan-7"},"status":"queued","queued_at":"2026-03-04T05:06:07Z"},{"action_id":"00000000-0000-4000-8000-000000000005","instance_id":"00000000-0000-4000-8000-000000000003","step_id":"00000000-0000-4000-8000-000000000002","action":{"adapter":"webhook_notification","endpoint_name":"deploys"},"status":"queued","queued_at":"2026-03-04T05:06:07Z"}],"transitions":[{"sequence":0,"instance_id":"00000000-0000-4000-8000-000000000003","from":"draft","to":"pending","reason":"created","at":"2026-03-04T05:06:07Z","previous_hash":null,"hash":"blake3:a3d1be5f83fb971fe21a9d41004fca8fc86e486f6bf6296339cf67206f871fdb"},{"sequence":1,"instance_id":"00000000-0000-4000-8000-000000000003","from":"pending","to":"running","reason":"started","at":"2026-03-04T05:06:07Z","previous_hash":"blake3:a3d1be5f83fb971fe21a9d41004fca8fc86e486f6bf6296339cf67206f871fdb","hash":"blake3:bb45ab6a59a246047d26f9ceb533c9d1be9b488ac596a9274075445a6f13a063"},{"sequence":2,"instance_id":"00000000-0000-4000-8000-000000000003","from":"running","to":"completed","reason":"flow end","at":"2026-03-04T05:06:07Z","previous_hash":"blake3:bb45ab6a59a246047d26f9ceb533c9d1be9b488ac596a9274075445a6f13a063","hash":"blake3:bc3f33589a2736911d2cd7766b50c5fd6343b3c618ab3f13e0c0f7fdf6bf27d2"}],"started_at":"2026-03-04T05:06:07Z","ended_at":"2026-03-04T05:06:07Z"})json"},
  };
  // ids_ runs on across the cases, so the second instance takes id 3, after the first instance's 1
  // and its task's 2, as the expected JSON records.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto instance = start(c.builder);
    ASSERT_TRUE(instance.has_value()) << instance.error().message();
    std::string written;
    // append_json adds to the end of the string, so each case starts from a fresh empty string and
    // the comparison covers the whole output.
    corvane_contracts::append_json(*instance, written);
    EXPECT_EQ(written, c.json);
  }
}

}  // namespace
}  // namespace corvane_engine
