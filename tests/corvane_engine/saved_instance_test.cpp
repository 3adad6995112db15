// Taking saved instances on: the operations on a waiting instance, and the
// checks a saved instance must pass before and after.

#include "corvane_engine/saved_instance.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "builtin_definition.hpp"
#include "corvane_engine/builtin_ruleset.hpp"
#include "corvane_engine/engine.hpp"
#include "corvane_engine/ruleset_policy_client.hpp"
#include "test_support/fixed_ids.hpp"
#include "test_support/template_reader.hpp"
#include "tessil_policy/verified_ruleset.hpp"

namespace corvane_engine {
namespace {

using corvane_contracts::ApprovalDecision;
using corvane_contracts::InstanceStatus;
using corvane_contracts::WorkflowInstance;
using tessil_contracts::Timestamp;
using test_support::adapter_action;
using test_support::approval;
using test_support::policy_check;
using test_support::TemplateBuilder;
using test_support::timer;

// Tests for the engine's operations on a parked workflow instance (deciding approvals, completing
// tasks, firing timers, cancelling) and for the checks that verify_instance applies to instances
// and saved files. A fixture builds definitions under the compiled-in ruleset and starts instances
// from them, using one counting id source and the fixed times kNow and kLater so that ids and
// timestamps repeat from run to run. Each operation hands back a new instance or an EngineError,
// and one test shows a refused call leaves its input unchanged. Most tests loop over a case table
// under SCOPED_TRACE, so a failure names its case. Round trips through to_file_text,
// json::Document::parse and read_saved_instance check the file format.
const Timestamp kNow = Timestamp::from_unix(1772600767, 0);
// Sixty seconds after kNow. Most decisions happen at this time so that a decision time differs
// from the park time: an approval created at kNow and decided at kLater has decided_at == kLater.
// It also falls well inside the 600-second approval expiry.
const Timestamp kLater = kNow.saturating_add_seconds(60);

// A definition under the compiled-in ruleset, kept alive with the instances
// started from it.
class SavedInstanceTest : public ::testing::Test {
 protected:
  // Builds a definition from the builder's template text at kNow and keeps it in a unique_ptr. A
  // later push_back may move the vector's pointers, but it never moves the definitions, so the
  // returned reference stays valid for the whole test.
  const WorkflowDefinition& define(const TemplateBuilder& builder) {
    definitions_.push_back(std::make_unique<WorkflowDefinition>(
        builtin_definition(test_support::read_template(builder), kNow, ids_)));
    return *definitions_.back();
  }

  // Starts an instance at kNow with the name "nightly" and no inputs. It uses EXPECT_TRUE rather
  // than ASSERT_TRUE because gtest's fatal assertions only compile in functions that return void.
  WorkflowInstance start(const WorkflowDefinition& definition) {
    auto instance = start_instance(definition, "nightly", {}, kNow, ids_);
    EXPECT_TRUE(instance.has_value()) << instance.error().message();
    return *instance;
  }

  // Wraps an instance in a development-mode SavedInstance that carries the hash of this
  // definition's template. Verifying it against the same definition then passes the template
  // check, and any failure comes from the instance itself.
  SavedInstance saved(const WorkflowDefinition& definition, WorkflowInstance instance) {
    return SavedInstance{LoadMode::Development, template_hash(definition.workflow_template()).value(),
                         std::nullopt, "compiled-in default", std::move(instance)};
  }

  // One id source is shared by every definition and instance in a test, so ids from different
  // cases in one table never collide.
  test_support::CountingIdSource ids_;
  // Owns every definition made by define() for the test's lifetime, because instances and case
  // tables hold references to them.
  std::vector<std::unique_ptr<WorkflowDefinition>> definitions_;
};

// Transition reasons in chain order. Tests compare the whole list or its tail.
std::vector<std::string> reasons(const WorkflowInstance& instance) {
  std::vector<std::string> out;
  for (const auto& record : instance.transitions) out.push_back(record.reason);
  return out;
}

// Id of the newest approval record, as text. Expected reason strings contain it, and after one
// decision it is the approval just decided.
std::string approval_id(const WorkflowInstance& instance) {
  return instance.approvals.back().approval_id.to_string();
}

// The approval the instance parked on when it started, which is always the first record.
corvane_contracts::ApprovalId first_approval(const WorkflowInstance& instance) {
  return instance.approvals.front().approval_id;
}

// Each case parks at step 1 and decides that approval at kLater. The outcome depends on what kind
// of step asked for the approval.
TEST_F(SavedInstanceTest, DecidedApprovalsTakeTheFlowOnByWhatParkedIt) {
  using Then = std::vector<std::string>;
  // One row per case: the status after the decision, the reasons expected at the end of the chain,
  // and how many actions and policy-carrying transitions should exist.
  const struct {
    const char* label;
    TemplateBuilder builder;
    Verdict verdict;
    InstanceStatus status;
    // The expected reasons are built from the decided instance because they contain the approval
    // id, which only exists once the instance is started.
    std::function<Then(const WorkflowInstance&)> last_reasons;
    // Number of action records on the decided instance: 1 only where approving a high-risk action
    // queues it.
    std::size_t actions;
    // How many transitions carry a policy decision. The policy case expects 1, which shows that
    // approving did not evaluate the policy a second time.
    std::size_t decisions;
  } cases[] = {
      {"approval step approved: the next step runs",
       TemplateBuilder().step(1, approval(600)).step(2).edge(1, 2), Verdict::Approve,
       InstanceStatus::WaitingForTask,
       [](const WorkflowInstance& i) {
         // Step 2 has no kind given, so after approval the flow parks there as a manual task and
         // the chain ends with that reason.
         return Then{"approval " + approval_id(i) + " approved by alice", "manual task"};
       },
       0, 0},
      {"approval step rejected: the instance fails",
       TemplateBuilder().step(1, approval(600)).step(2).edge(1, 2), Verdict::Reject,
       InstanceStatus::Failed,
       [](const WorkflowInstance& i) {
         // A rejection ends the flow: the last two reasons are the request and the rejection, with
         // no step after it.
         return Then{"approval requested", "approval " + approval_id(i) + " rejected by alice"};
       },
       0, 0},
      {"high-risk action approved: its action is queued",
       TemplateBuilder().step(1, adapter_action(), "high").step(2).edge(1, 2), Verdict::Approve,
       InstanceStatus::WaitingForTask,
       [](const WorkflowInstance& i) {
         // The "high" risk on step 1 parks it behind a gate approval. Approving queues its one
         // action, then moves on to step 2's manual task.
         return Then{"approval " + approval_id(i) + " approved by alice", "manual task"};
       },
       1, 0},
      {"policy approval approved: the policy is not asked again",
       TemplateBuilder().step(1, policy_check("update.rollout")).step(2).edge(1, 2),
       Verdict::Approve, InstanceStatus::WaitingForTask,
       [](const WorkflowInstance& i) {
         // The policy decision is recorded on the parking transition ("policy requires approval").
         // The decision count of 1 confirms that approving does not evaluate the policy again.
         return Then{"policy requires approval",
                     "approval " + approval_id(i) + " approved by alice", "manual task"};
       },
       0, 1},
      {"approved at the end of the flow: completed",
       TemplateBuilder().step(1, approval(600)), Verdict::Approve, InstanceStatus::Completed,
       [](const WorkflowInstance& i) {
         // With no step after the approval, approving ends the flow: the status is Completed and
         // ended_at is set.
         return Then{"approval " + approval_id(i) + " approved by alice", "flow end"};
       },
       0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const WorkflowDefinition& definition = define(c.builder);
    const WorkflowInstance started = start(definition);
    // Every case must park on its approval first; otherwise first_approval and the decision below
    // would have nothing to act on.
    ASSERT_EQ(started.status, InstanceStatus::WaitingForApproval);
    auto decided =
        decide_approval(definition, started, first_approval(started), c.verdict, "alice", kLater, ids_);
    ASSERT_TRUE(decided.has_value()) << decided.error().message();
    EXPECT_EQ(decided->status, c.status);
    const Then expected = c.last_reasons(*decided);
    const Then all = reasons(*decided);
    // The expected list only covers the tail, so the chain must be at least that long before the
    // slice below is taken.
    ASSERT_GE(all.size(), expected.size());
    // Takes the last expected.size() reasons. With 2 expected and 6 in all, that is entries 4 and
    // 5. The cast is needed because iterator arithmetic takes a signed difference.
    EXPECT_EQ(Then(all.end() - static_cast<std::ptrdiff_t>(expected.size()), all.end()), expected);
    EXPECT_EQ(decided->actions.size(), c.actions);
    std::size_t decisions = 0;
    // Adds 1 for each transition whose policy_decision is set.
    for (const auto& record : decided->transitions) decisions += record.policy_decision.has_value();
    EXPECT_EQ(decisions, c.decisions);
    const auto& decided_approval = decided->approvals.front();
    EXPECT_EQ(decided_approval.decision, c.verdict == Verdict::Approve ? ApprovalDecision::Approved
                                                                       : ApprovalDecision::Rejected);
    EXPECT_EQ(decided_approval.decided_at, kLater);
    // ended_at must be set exactly when the new status is terminal, which here means the Failed
    // and Completed cases.
    EXPECT_EQ(decided->ended_at.has_value(), corvane_contracts::is_terminal(c.status));
    EXPECT_TRUE(verify_instance(*decided).has_value());

    // The reason of the parking transition is for people: reworded, it
    // changes nothing of how the instance goes on.
    WorkflowInstance reworded = started;
    // Changes only the last record's reason. No later record links to its hash, so resealing this
    // one record keeps the chain whole.
    reworded.transitions.back().reason = "waiting (reworded)";
    std::string scratch;
    // Resealing recomputes the record's hash. Without it, verification would refuse the instance
    // with "does not match its hash" before the decision could run.
    corvane_contracts::seal_transition_record(reworded.transitions.back(), scratch);
    auto decided_again = decide_approval(definition, reworded, first_approval(reworded), c.verdict,
                                         "alice", kLater, ids_);
    ASSERT_TRUE(decided_again.has_value()) << decided_again.error().message();
    EXPECT_EQ(decided_again->status, c.status);
    EXPECT_EQ(decided_again->actions.size(), c.actions);
    // The same status, action count and transition count as before show that the reworded reason
    // did not steer the decision.
    EXPECT_EQ(decided_again->transitions.size(), decided->transitions.size());
    EXPECT_TRUE(verify_instance(*decided_again).has_value());
  }
}

// Every refused call must return the expected error kind and message and leave its input instance
// as it was.
TEST_F(SavedInstanceTest, RefusesWhatItCannotDoAndChangesNothing) {
  const WorkflowDefinition& approve_then_task =
      define(TemplateBuilder().step(1, approval(600)).step(2).edge(1, 2));
  const WorkflowInstance waiting = start(approve_then_task);
  const auto approval = first_approval(waiting);
  // From here the test builds one instance per waiting state, plus a completed one, to run the
  // refusals against.
  const WorkflowInstance at_task =
      decide_approval(approve_then_task, waiting, approval, Verdict::Approve, "a", kLater, ids_).value();
  const auto task = at_task.tasks.front().task_id;
  const WorkflowInstance done = complete_task(approve_then_task, at_task, task, "a", kLater, ids_).value();
  ASSERT_EQ(done.status, InstanceStatus::Completed);
  const WorkflowDefinition& timed = define(TemplateBuilder().step(1, timer(30)).step(2).edge(1, 2));
  const WorkflowInstance at_timer = start(timed);
  // A fixed id that no record of these instances holds, used for unknown and spliced records.
  const auto stranger = corvane_contracts::TaskId::from_uuid(
      tessil_contracts::Uuid::parse("00000000-0000-4000-8000-0000000000ff").value());
  // The same uuid is used as an approval id, so the unknown task and unknown approval messages
  // show the same text.
  const auto stranger_approval = corvane_contracts::ApprovalId::from_uuid(stranger.uuid());
  // An approval moved by hand to another step than the one waited at.
  WorkflowInstance moved = waiting;
  const auto& other_step = approve_then_task.workflow_template().steps[1].step_id;
  moved.approvals.front().step_id = other_step;

  // A pending approval and an open task put in before the real ones, which
  // stay waited on.
  WorkflowInstance spliced = waiting;
  // The copy is put in front and given the stranger id, so the real approval is still present and
  // still pending at index 1.
  spliced.approvals.insert(spliced.approvals.begin(), spliced.approvals.front());
  spliced.approvals.front().approval_id = stranger_approval;
  WorkflowInstance spliced_task = at_task;
  // Same splice for tasks: a copy of the open task with the stranger id is put in front of the
  // real one.
  spliced_task.tasks.insert(spliced_task.tasks.begin(), spliced_task.tasks.front());
  spliced_task.tasks.front().task_id = stranger;

  const struct {
    const char* label;
    const WorkflowInstance& instance;
    // Each case runs its operation on the case's instance, and the loop checks that this instance
    // is unchanged.
    std::function<std::expected<WorkflowInstance, EngineError>(const WorkflowInstance&)> act;
    EngineErrorKind kind;
    std::string message;
  } cases[] = {
      {"unknown task", at_task,
       [&](const auto& i) { return complete_task(approve_then_task, i, stranger, "a", kLater, ids_); },
       EngineErrorKind::UnknownTask, "unknown task 00000000-0000-4000-8000-0000000000ff"},
      {"unknown approval", waiting,
       [&](const auto& i) {
         // The stranger id matches no approval record at all, so the error is UnknownApproval and
         // not InstanceInvalid.
         return decide_approval(approve_then_task, i, stranger_approval, Verdict::Approve, "a",
                                kLater, ids_);
       },
       EngineErrorKind::UnknownApproval, "unknown approval 00000000-0000-4000-8000-0000000000ff"},
      {"approval decided twice", at_task,
       [&](const auto& i) {
         // at_task already holds this approval as approved, so a second decision, even a rejection
         // by someone else, is refused.
         return decide_approval(approve_then_task, i, approval, Verdict::Reject, "b", kLater, ids_);
       },
       EngineErrorKind::ApprovalAlreadyDecided, "approval " + approval.to_string() + " already decided"},
      {"approval past its expiry", waiting,
       [&](const auto& i) {
         // The approval expires 600 seconds after kNow, so deciding at 601 seconds is one second
         // too late.
         return decide_approval(approve_then_task, i, approval, Verdict::Approve, "a",
                                kNow.saturating_add_seconds(601), ids_);
       },
       EngineErrorKind::ApprovalExpired,
       "approval " + approval.to_string() + " expired and cannot be used"},
      {"task before the instance waits for it", waiting,
       [&](const auto&) {
         // Ignores its argument and completes, on the waiting instance, a task id that only exists
         // after the approval. No such record exists yet, so the error is UnknownTask.
         return complete_task(approve_then_task, waiting, task, "a", kLater, ids_);
       },
       EngineErrorKind::UnknownTask, "unknown task " + task.to_string()},
      {"approval for another step", moved,
       [&](const auto& i) {
         // The approval exists, but verification finds that it names another step than the one
         // waited at, so the whole instance is reported invalid.
         return decide_approval(approve_then_task, i, approval, Verdict::Approve, "a", kLater, ids_);
       },
       EngineErrorKind::InstanceInvalid,
       "instance does not verify: approval " + approval.to_string() + " is for step " +
           other_step.to_string() + ", not for step " +
           approve_then_task.workflow_template().steps[0].step_id.to_string() +
           " that the instance waits at"},
      {"a spliced approval", spliced,
       [&](const auto& i) {
         // Unlike the unknown-approval case, the stranger id is present in the records. It is
         // simply not the awaited approval, which makes the instance invalid rather than the
         // approval unknown.
         return decide_approval(approve_then_task, i, stranger_approval, Verdict::Approve, "a",
                                kLater, ids_);
       },
       EngineErrorKind::InstanceInvalid,
       "instance does not verify: approval 00000000-0000-4000-8000-0000000000ff is not the one "
       "the instance waits on"},
      {"a spliced task", spliced_task,
       [&](const auto& i) { return complete_task(approve_then_task, i, stranger, "a", kLater, ids_); },
       EngineErrorKind::InstanceInvalid,
       "instance does not verify: task 00000000-0000-4000-8000-0000000000ff is not the one the "
       "instance waits on"},
      {"timer before it is due", at_timer,
       [&](const auto& i) { return fire_timer(timed, i, kNow.saturating_add_seconds(29), ids_); },
       EngineErrorKind::TimerNotDue, "timer not due until 2026-03-04T05:06:37Z"},
      {"timer of an instance that waits for an approval", waiting,
       [&](const auto& i) { return fire_timer(approve_then_task, i, kLater, ids_); },
       EngineErrorKind::InvalidTransition, "invalid transition WaitingForApproval -> Running"},
      {"complete on a terminal instance", done,
       [&](const auto& i) { return complete_task(approve_then_task, i, task, "a", kLater, ids_); },
       EngineErrorKind::InstanceTerminal, "instance is terminal (Completed)"},
      {"decide on a terminal instance", done,
       [&](const auto& i) {
         // Once an instance is terminal, all four operations give InstanceTerminal with its
         // status, before any other check.
         return decide_approval(approve_then_task, i, approval, Verdict::Approve, "a", kLater, ids_);
       },
       EngineErrorKind::InstanceTerminal, "instance is terminal (Completed)"},
      {"timer on a terminal instance", done,
       [&](const auto& i) { return fire_timer(approve_then_task, i, kLater, ids_); },
       EngineErrorKind::InstanceTerminal, "instance is terminal (Completed)"},
      {"cancel a terminal instance", done,
       [&](const auto& i) { return cancel_instance(i, "a", "", kLater); },
       EngineErrorKind::InstanceTerminal, "instance is terminal (Completed)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Copied first so the comparison below can show that a refused call wrote nothing into the
    // case's instance.
    const WorkflowInstance before = c.instance;
    const auto result = c.act(c.instance);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), c.kind);
    EXPECT_EQ(result.error().message(), c.message);
    EXPECT_EQ(c.instance, before);
  }
}

// Each of the two high-risk steps has its own gate. Approving the first opens only step 1.
TEST_F(SavedInstanceTest, AGateApprovalOpensOnlyItsOwnStep) {
  const WorkflowDefinition& definition = define(TemplateBuilder()
                                                    .step(1, adapter_action("plan-1"), "high")
                                                    .step(2, adapter_action("plan-2"), "high")
                                                    .edge(1, 2));
  const WorkflowInstance first_gate = start(definition);
  // At the start only step 1's gate exists; step 2's is not created ahead of time.
  ASSERT_EQ(first_gate.approvals.size(), 1u);
  const auto decided = decide_approval(definition, first_gate, first_approval(first_gate),
                                       Verdict::Approve, "alice", kLater, ids_);
  ASSERT_TRUE(decided.has_value()) << decided.error().message();
  EXPECT_EQ(decided->status, InstanceStatus::WaitingForApproval);
  // Approving moves the flow on to step 2, whose gate adds a second approval, still pending and
  // for steps[1].
  ASSERT_EQ(decided->approvals.size(), 2u);
  EXPECT_EQ(decided->approvals[1].step_id, definition.workflow_template().steps[1].step_id);
  EXPECT_EQ(decided->approvals[1].decision, ApprovalDecision::Pending);
  // Only step 1's action is queued. Step 2's waits behind its own gate.
  EXPECT_EQ(decided->actions.size(), 1u);
}

// The expiry is inclusive: a decision at exactly expires_at is accepted, and one second later it
// is refused.
TEST_F(SavedInstanceTest, AnApprovalIsDecidedUpToItsExpiryInclusive) {
  const WorkflowDefinition& definition = define(TemplateBuilder().step(1, approval(600)));
  const WorkflowInstance waiting = start(definition);
  const Timestamp expires_at = waiting.approvals.front().expires_at;
  // approval(600) gives an expiry 600 seconds after the park at kNow.
  ASSERT_EQ(expires_at, kNow.saturating_add_seconds(600));
  const auto at_expiry = decide_approval(definition, waiting, first_approval(waiting),
                                         Verdict::Approve, "alice", expires_at, ids_);
  ASSERT_TRUE(at_expiry.has_value()) << at_expiry.error().message();
  // The only step is the approval, so approving it at its expiry completes the flow.
  EXPECT_EQ(at_expiry->status, InstanceStatus::Completed);
  const auto after = decide_approval(definition, waiting, first_approval(waiting), Verdict::Approve,
                                     "alice", expires_at.saturating_add_seconds(1), ids_);
  ASSERT_FALSE(after.has_value());
  EXPECT_EQ(after.error().kind(), EngineErrorKind::ApprovalExpired);
}

// Completing the first task stamps it with the completion time. The task created for step 2 is
// still open and has no completion time.
TEST_F(SavedInstanceTest, ACompletedTaskRecordsWhenItWasCompleted) {
  const WorkflowDefinition& definition = define(TemplateBuilder().step(1).step(2).edge(1, 2));
  const WorkflowInstance waiting = start(definition);
  const auto done = complete_task(definition, waiting, waiting.tasks.front().task_id, "bob",
                                  kLater, ids_);
  ASSERT_TRUE(done.has_value()) << done.error().message();
  EXPECT_EQ(done->tasks.front().status, corvane_contracts::TaskStatus::Completed);
  EXPECT_EQ(done->tasks.front().completed_at, kLater);
  EXPECT_EQ(done->tasks.back().completed_at, std::nullopt);
}

// The timer's 30 seconds count from when the instance parked at step 2, which is kLater, not from
// the start at kNow.
TEST_F(SavedInstanceTest, ATimerRunsFromTheParkNotFromTheStart) {
  const WorkflowDefinition& definition =
      define(TemplateBuilder().step(1).step(2, timer(30)).edge(1, 2));
  const WorkflowInstance at_task = start(definition);
  const auto at_timer = complete_task(definition, at_task, at_task.tasks.front().task_id, "bob",
                                      kLater, ids_);
  ASSERT_TRUE(at_timer.has_value()) << at_timer.error().message();
  ASSERT_EQ(at_timer->status, InstanceStatus::WaitingForTimer);
  // At kLater plus 29 seconds the timer is not due. Had it counted from kNow, it would have been
  // due at kNow plus 30 seconds, before kLater, and would have fired here.
  const auto early = fire_timer(definition, *at_timer, kLater.saturating_add_seconds(29), ids_);
  ASSERT_FALSE(early.has_value());
  // The message gives the due time, kLater plus 30 seconds, as RFC 3339 text.
  EXPECT_EQ(early.error().message(), "timer not due until " +
                                         kLater.saturating_add_seconds(30).rfc3339_text().to_string());
  const auto due = fire_timer(definition, *at_timer, kLater.saturating_add_seconds(30), ids_);
  ASSERT_TRUE(due.has_value()) << due.error().message();
  EXPECT_EQ(due->status, InstanceStatus::Completed);
}

// A policy approval stands for the policy's consent only while the decision
// that asked for it holds.
TEST_F(SavedInstanceTest, PastAnExpiredDecisionThePolicyIsAskedAgain) {
  // A copy of the compiled-in ruleset whose policy decisions hold for only one second, so a
  // decision can be made to lapse before the approval is decided.
  tessil_policy::PolicyRuleset ruleset = builtin_ruleset().value().ruleset();
  ruleset.decision_ttl_seconds = 1;
  auto client = RulesetPolicyClient::create(
      tessil_policy::PolicyRuleset::verify(std::move(ruleset)).value(), kNow, ids_);
  ASSERT_TRUE(client.has_value());
  // Loaded through load_definition with a client over the changed ruleset, so the policy check at
  // step 1 uses the one-second lifetime.
  auto loaded = load_definition(
      test_support::read_template(
          TemplateBuilder().step(1, policy_check("update.rollout")).step(2).edge(1, 2)),
      LoadMode::Development, std::make_unique<RulesetPolicyClient>(std::move(*client)), kNow);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
  const WorkflowInstance waiting = start(*loaded);
  ASSERT_EQ(waiting.status, InstanceStatus::WaitingForApproval);
  // The decision recorded on the parking transition expires one second after kNow.
  ASSERT_EQ(waiting.transitions.back().policy_decision->expires_at, kNow.saturating_add_seconds(1));

  // At exactly the decision's expiry it still holds, so the approval is enough and the flow goes
  // on to the manual task with no new approval.
  const auto in_time = decide_approval(*loaded, waiting, first_approval(waiting), Verdict::Approve,
                                       "alice", kNow.saturating_add_seconds(1), ids_);
  ASSERT_TRUE(in_time.has_value()) << in_time.error().message();
  EXPECT_EQ(in_time->status, InstanceStatus::WaitingForTask);
  EXPECT_EQ(in_time->approvals.size(), 1u);

  // Two seconds past the expiry, the approval no longer stands for the policy's consent. The
  // policy is asked again, asks for approval again, and a second pending approval is created
  // instead of a task.
  const auto late = decide_approval(*loaded, waiting, first_approval(waiting), Verdict::Approve,
                                    "alice", kNow.saturating_add_seconds(3), ids_);
  ASSERT_TRUE(late.has_value()) << late.error().message();
  EXPECT_EQ(late->status, InstanceStatus::WaitingForApproval);
  ASSERT_EQ(late->approvals.size(), 2u);
  EXPECT_EQ(late->approvals[1].decision, ApprovalDecision::Pending);
  EXPECT_EQ(late->transitions.back().reason, "policy requires approval");
  EXPECT_TRUE(late->transitions.back().policy_decision.has_value());
  EXPECT_TRUE(late->tasks.empty());
  EXPECT_TRUE(verify_instance(*late).has_value());
}

// A task that is already completed is refused with its state in the message, not treated as
// unknown.
TEST_F(SavedInstanceTest, CompletingATaskTwiceIsRefused) {
  const WorkflowDefinition& two_tasks = define(TemplateBuilder().step(1).step(2).edge(1, 2));
  const WorkflowInstance first = start(two_tasks);
  const auto task = first.tasks.front().task_id;
  const WorkflowInstance second = complete_task(two_tasks, first, task, "a", kLater, ids_).value();
  // The instance still waits for a task, step 2's, so the refusal comes from the first task's own
  // state and not from the instance's status.
  ASSERT_EQ(second.status, InstanceStatus::WaitingForTask);
  const auto again = complete_task(two_tasks, second, task, "a", kLater, ids_);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().message(), "task " + task.to_string() + " is completed, not open");
}

// Cancelling works from each of the three waits and closes every open task, approval and action.
TEST_F(SavedInstanceTest, CancelsFromEveryWaitAndClosesWhatIsOpen) {
  const struct {
    const char* label;
    TemplateBuilder builder;
    InstanceStatus waiting;
  } cases[] = {
      {"task", TemplateBuilder().step(1).step(2, adapter_action()).edge(2, 1),
       InstanceStatus::WaitingForTask},
      {"approval", TemplateBuilder().step(1, approval(600)), InstanceStatus::WaitingForApproval},
      {"timer", TemplateBuilder().step(1, timer(30)), InstanceStatus::WaitingForTimer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The definition reference from define() is only used to start the instance. The definition
    // itself stays owned by the fixture.
    const WorkflowInstance started = start(define(c.builder));
    ASSERT_EQ(started.status, c.waiting);
    const auto cancelled = cancel_instance(started, "bob", "wrong change", kLater);
    ASSERT_TRUE(cancelled.has_value()) << cancelled.error().message();
    EXPECT_EQ(cancelled->status, InstanceStatus::Cancelled);
    EXPECT_EQ(cancelled->ended_at, kLater);
    const std::vector<std::string> all = reasons(*cancelled);
    // The last two reasons are the request and the outcome. The outcome includes the reason text
    // given to cancel_instance.
    EXPECT_EQ(std::vector<std::string>(all.end() - 2, all.end()),
              (std::vector<std::string>{"cancel requested by bob", "cancelled by bob: wrong change"}));
    // Where a case has no tasks, approvals or actions, the matching loop checks nothing.
    for (const auto& task : cancelled->tasks) {
      EXPECT_EQ(task.status, corvane_contracts::TaskStatus::Cancelled);
    }
    for (const auto& a : cancelled->approvals) EXPECT_EQ(a.decision, ApprovalDecision::Cancelled);
    for (const auto& a : cancelled->actions) {
      EXPECT_EQ(a.status, corvane_contracts::ActionStatus::Cancelled);
    }
    // The cancelled instance must still verify, so the closing of records is backed by its
    // transitions.
    EXPECT_TRUE(verify_instance(*cancelled).has_value());
  }
}

// Each step's result is written, parsed and read back before the next step uses it, and the chain
// must still come out whole.
TEST_F(SavedInstanceTest, AFlowResumedThreeTimesEndsWithOneUnbrokenChain) {
  const WorkflowDefinition& definition = define(TemplateBuilder()
                                                    .step(1, approval(600))
                                                    .step(2)
                                                    .step(3, timer(30))
                                                    .edge(1, 2)
                                                    .edge(2, 3));
  // Each call reads what the previous one wrote, as the command does.
  const auto round_trip = [&](const WorkflowInstance& instance) {
    // Writes the instance as file text, parses it, reads the saved instance back, and verifies it
    // against the definition before handing over only the instance.
    auto document = json::Document::parse(to_file_text(saved(definition, instance)));
    EXPECT_TRUE(document.has_value());
    auto read = read_saved_instance(document->root());
    EXPECT_TRUE(read.has_value()) << read.error().message();
    EXPECT_TRUE(verify_instance(*read, definition).has_value());
    return read->instance;
  };
  WorkflowInstance instance = round_trip(start(definition));
  instance = round_trip(decide_approval(definition, instance, first_approval(instance),
                                        Verdict::Approve, "alice", kLater, ids_)
                            .value());
  instance = round_trip(
      complete_task(definition, instance, instance.tasks.front().task_id, "bob", kLater, ids_)
          .value());
  ASSERT_EQ(instance.status, InstanceStatus::WaitingForTimer);
  instance = round_trip(
      fire_timer(definition, instance, kLater.saturating_add_seconds(30), ids_).value());
  EXPECT_EQ(instance.status, InstanceStatus::Completed);
  // The full chain across three resumes: approval, manual task, timer and flow end, with no record
  // lost or repeated between the round trips.
  EXPECT_EQ(reasons(instance),
            (std::vector<std::string>{"created", "started", "approval requested",
                                      "approval " + approval_id(instance) + " approved by alice",
                                      "manual task",
                                      "task " + instance.tasks.front().task_id.to_string() +
                                          " completed by bob",
                                      "timer", "timer fired", "flow end"}));
  // The chain recomputed from the written records: every hash and link.
  EXPECT_TRUE(corvane_contracts::verify_transition_chain(instance.transitions));
  for (std::size_t i = 1; i < instance.transitions.size(); ++i) {
    EXPECT_EQ(instance.transitions[i].previous_hash, instance.transitions[i - 1].hash);
  }
}

// Records changed after the fact. Where `reseal` is set the chain is hashed
// and linked again afterwards, as a forger would, so the check that catches it
// is the one about what the records say.
void reseal(WorkflowInstance& instance) {
  // The buffer is reused by each seal call.
  std::string scratch;
  for (std::size_t i = 0; i < instance.transitions.size(); ++i) {
    auto& record = instance.transitions[i];
    // Each record is linked to the hash its predecessor got in the previous iteration, so the
    // records must be sealed in order. The first record has no predecessor.
    record.previous_hash =
        i == 0 ? std::nullopt : std::optional(instance.transitions[i - 1].hash);
    corvane_contracts::seal_transition_record(record, scratch);
  }
}

// Each case tampers with a copy of a valid instance and expects one specific verification message.
// Cases that reseal show which content check catches what the hashes no longer do.
TEST_F(SavedInstanceTest, CatchesEachKindOfTampering) {
  const WorkflowDefinition& definition =
      define(TemplateBuilder().step(1, approval(600)).step(2).edge(1, 2));
  const WorkflowInstance waiting = start(definition);
  const WorkflowInstance at_task = decide_approval(definition, waiting, first_approval(waiting),
                                                   Verdict::Approve, "alice", kLater, ids_)
                                       .value();
  // Cancelled from the waiting state, so its approval was closed by a transition.
  const WorkflowInstance cancelled = cancel_instance(waiting, "bob", "", kLater).value();
  const std::string approval = waiting.approvals.front().approval_id.to_string();
  const struct {
    const char* label;
    const WorkflowInstance& instance;
    std::function<void(WorkflowInstance&)> tamper;
    bool reseal;
    std::string message;
  } cases[] = {
      {"a changed reason", at_task,
       [](WorkflowInstance& i) { i.transitions[2].reason = "approval waived"; }, false,
       "transition 2 does not match its hash"},
      {"a dropped middle record", at_task,
       [](WorkflowInstance& i) { i.transitions.erase(i.transitions.begin() + 1); }, false,
       "transition 1 does not link to transition 0"},
      {"a swapped pair", at_task,
       [](WorkflowInstance& i) { std::swap(i.transitions[2], i.transitions[3]); }, false,
       "transition 2 does not link to transition 1"},
      {"a dropped middle record, resealed", at_task,
       [](WorkflowInstance& i) { i.transitions.erase(i.transitions.begin() + 1); }, true,
       "transition 1 has sequence 2"},
      {"an approval set to approved without its transition", waiting,
       [](WorkflowInstance& i) { i.approvals[0].decision = ApprovalDecision::Approved; }, false,
       "approval " + approval + " is approved, but no transition made it so"},
      {"an approval set back to pending", at_task,
       [](WorkflowInstance& i) { i.approvals[0].decision = ApprovalDecision::Pending; }, false,
       "approval " + approval + " is pending, but a transition made it approved"},
      {"an approval cancelled by hand on a waiting instance", waiting,
       [](WorkflowInstance& i) { i.approvals[0].decision = ApprovalDecision::Cancelled; }, false,
       "approval " + approval + " is cancelled, but no transition made it so"},
      {"an approval approved by hand on a cancelled instance", cancelled,
       [](WorkflowInstance& i) { i.approvals[0].decision = ApprovalDecision::Approved; }, false,
       "approval " + approval + " is approved, but no transition made it so"},
      {"a wrong instance id in one record", at_task,
       [](WorkflowInstance& i) {
         // Resealed after the change, so the hashes and links all match and only the check that
         // every record belongs to this instance catches the change.
         i.transitions[1].instance_id = corvane_contracts::InstanceId::from_uuid(
             tessil_contracts::Uuid::parse("00000000-0000-4000-8000-0000000000ee").value());
       },
       true, "transition 1 belongs to instance 00000000-0000-4000-8000-0000000000ee"},
      {"a change the status table forbids", waiting,
       [](WorkflowInstance& i) {
         // Both the record's end and the next record's start are changed and the chain is
         // resealed, so hashes and links agree. Only the status-table rule refuses a
         // draft-to-running step.
         i.transitions[0].to = InstanceStatus::Running;
         i.transitions[1].from = InstanceStatus::Running;
       },
       true, "transition 0 goes draft -> running, which no instance may"},
      {"a status the chain does not end at", waiting,
       [](WorkflowInstance& i) { i.status = InstanceStatus::WaitingForTask; }, false,
       "its status is waiting_for_task, but its last transition ends at waiting_for_approval"},
      {"ended_at on a waiting instance", waiting, [](WorkflowInstance& i) { i.ended_at = kLater; },
       false, "ended_at is set on a waiting_for_approval instance"},
      {"the last record dropped", at_task,
       [](WorkflowInstance& i) { i.transitions.pop_back(); }, false,
       "its status is waiting_for_task, but its last transition ends at running"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WorkflowInstance instance = c.instance;
    c.tamper(instance);
    // With the middle record dropped and the chain resealed, links are whole, but record 1 keeps
    // sequence 2, and the sequence check catches it.
    if (c.reseal) reseal(instance);
    const auto verified = verify_instance(instance);
    ASSERT_FALSE(verified.has_value());
    EXPECT_EQ(verified.error().kind(), EngineErrorKind::InstanceInvalid);
    EXPECT_EQ(verified.error().message(), "instance does not verify: " + c.message);
  }
  // The untouched instances verify, so each failure above comes from its tampering alone.
  EXPECT_TRUE(verify_instance(waiting).has_value());
  EXPECT_TRUE(verify_instance(at_task).has_value());
  EXPECT_TRUE(verify_instance(cancelled).has_value());
}

// Fields the chain does not hash, edited by hand: each is checked against
// what the chain says the instance waits on and what its waits created.
TEST_F(SavedInstanceTest, CatchesEachHandEditOutsideTheChain) {
  // Two approval steps with different expiries (600 and 900 seconds), a manual task and a timer,
  // so each kind of wait has a state to edit.
  const WorkflowDefinition& flow = define(TemplateBuilder()
                                              .step(1, approval(600))
                                              .step(2)
                                              .step(3, approval(900))
                                              .step(4, timer(30))
                                              .edge(1, 2)
                                              .edge(2, 3)
                                              .edge(3, 4));
  // Two high-risk action steps with gates, used to move an approved gate onto the other gate's
  // step.
  const WorkflowDefinition& gates = define(TemplateBuilder()
                                               .step(1, adapter_action("plan-1"), "high")
                                               .step(2)
                                               .step(3, adapter_action("plan-3"), "high")
                                               .edge(1, 2)
                                               .edge(2, 3));
  // Step id by position in the template: 0 is step 1, 1 is step 2, and so on.
  const auto step = [](const WorkflowDefinition& d, std::size_t i) {
    return d.workflow_template().steps[i].step_id;
  };
  const WorkflowInstance waiting = start(flow);
  const WorkflowInstance at_task =
      decide_approval(flow, waiting, first_approval(waiting), Verdict::Approve, "a", kLater, ids_)
          .value();
  // Completing the task parks on step 3's approval. That approval is the newest record, and
  // approving it reaches the timer.
  const WorkflowInstance at_second_approval =
      complete_task(flow, at_task, at_task.tasks.front().task_id, "a", kLater, ids_).value();
  const WorkflowInstance at_timer =
      decide_approval(flow, at_second_approval, at_second_approval.approvals.back().approval_id,
                      Verdict::Approve, "a", kLater, ids_)
          .value();
  ASSERT_EQ(at_timer.status, InstanceStatus::WaitingForTimer);
  const WorkflowInstance at_gate = start(gates);
  const WorkflowInstance past_gate =
      decide_approval(gates, at_gate, first_approval(at_gate), Verdict::Approve, "a", kLater, ids_)
          .value();
  ASSERT_EQ(past_gate.status, InstanceStatus::WaitingForTask);
  const std::string approval = approval_id(waiting);
  const std::string task = at_task.tasks.front().task_id.to_string();
  const std::string gate = approval_id(at_gate);
  // An id that no record of these instances holds, used for spliced-in records.
  const auto stranger = tessil_contracts::Uuid::parse("00000000-0000-4000-8000-0000000000dd").value();
  const struct {
    const char* label;
    const WorkflowDefinition& definition;
    const WorkflowInstance& instance;
    std::function<void(WorkflowInstance&)> edit;
    std::string message;
  } cases[] = {
      {"the current step moved on", flow, waiting,
       [&](WorkflowInstance& i) { i.current_step = step(flow, 2); },
       "its current step is " + step(flow, 2).to_string() + ", but the approval " + approval +
           " it waits on is for step " + step(flow, 0).to_string()},
      {"the current step and the approval moved to a later approval step", flow, waiting,
       [&](WorkflowInstance& i) {
         // Moving both fields keeps them consistent with each other. Step 3 gives its approval 900
         // seconds, so the kept 600-second expiry is what fails.
         i.current_step = step(flow, 2);
         i.approvals[0].step_id = step(flow, 2);
       },
       "approval " + approval + " expires at " + kNow.saturating_add_seconds(600).to_rfc3339() +
           ", not at " + kNow.saturating_add_seconds(900).to_rfc3339() + " as its step gives it"},
      {"the current step and the approval moved to a task step", flow, waiting,
       [&](WorkflowInstance& i) {
         // Step 2 is a manual task, so an approval that names it is refused outright.
         i.current_step = step(flow, 1);
         i.approvals[0].step_id = step(flow, 1);
       },
       "approval " + approval + " names step " + step(flow, 1).to_string() +
           ", which asks for no such approval"},
      {"an approval's expiry put off", flow, waiting,
       [&](WorkflowInstance& i) { i.approvals[0].expires_at = kLater.saturating_add_seconds(86400); },
       "approval " + approval + " expires at " +
           kLater.saturating_add_seconds(86400).to_rfc3339() + ", not at " +
           kNow.saturating_add_seconds(600).to_rfc3339() + " as its step gives it"},
      {"an approval's expiry brought forward", flow, waiting,
       [&](WorkflowInstance& i) { i.approvals[0].expires_at = kNow; },
       "approval " + approval + " expires at " + kNow.to_rfc3339() + ", not at " +
           kNow.saturating_add_seconds(600).to_rfc3339() + " as its step gives it"},
      {"an approval's type changed", flow, waiting,
       [](WorkflowInstance& i) { i.approvals[0].approval_type = "nobody"; },
       "approval " + approval + " is not of the type its step asks for"},
      {"an approval's creation moved", flow, waiting,
       [](WorkflowInstance& i) { i.approvals[0].created_at = kLater; },
       "approval " + approval + " was created at " + kLater.to_rfc3339() +
           ", but the wait that created it began at " + kNow.to_rfc3339()},
      {"a pending approval spliced in", flow, waiting,
       [&](WorkflowInstance& i) {
         // A copy with a new id. The record count (2) no longer matches what the transitions
         // created (1).
         i.approvals.push_back(i.approvals[0]);
         i.approvals.back().approval_id = corvane_contracts::ApprovalId::from_uuid(stranger);
       },
       "it has 2 approval records, but its transitions created 1"},
      {"the awaited approval dropped", flow, waiting,
       [](WorkflowInstance& i) { i.approvals.clear(); },
       "it has 0 approval records, but its transitions created 1"},
      {"an open task spliced in", flow, at_task,
       [&](WorkflowInstance& i) {
         // Same count check for tasks: the transitions created one task, but two records are
         // present.
         i.tasks.push_back(i.tasks[0]);
         i.tasks.back().task_id = corvane_contracts::TaskId::from_uuid(stranger);
       },
       "it has 2 task records, but its transitions created 1"},
      {"a task's creation moved", flow, at_task,
       [](WorkflowInstance& i) { i.tasks[0].created_at = kNow; },
       "task " + task + " was created at " + kNow.to_rfc3339() +
           ", but the wait that created it began at " + kLater.to_rfc3339()},
      {"the current step and the task moved to an approval step", flow, at_task,
       [&](WorkflowInstance& i) {
         // Step 3 asks for an approval, so a task that names it is refused as no manual task.
         i.current_step = step(flow, 2);
         i.tasks[0].step_id = step(flow, 2);
       },
       "task " + task + " names step " + step(flow, 2).to_string() + ", which is no manual task"},
      {"the current step of a timer wait moved", flow, at_timer,
       [&](WorkflowInstance& i) { i.current_step = step(flow, 1); },
       "it waits for a timer at step " + step(flow, 1).to_string() + ", which is no timer"},
      {"no current step on a waiting instance", flow, at_timer,
       [](WorkflowInstance& i) { i.current_step.reset(); },
       "a waiting_for_timer instance has no current step"},
      {"an approved gate moved to the next high-risk step", gates, past_gate,
       [&](WorkflowInstance& i) { i.approvals[0].step_id = step(gates, 2); },
       "approval " + gate + " is not of the type its step asks for"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WorkflowInstance instance = c.instance;
    c.edit(instance);
    // The two-argument form checks the instance against the definition's steps, expiries and
    // approval types, which are not hashed in the chain.
    const auto verified = verify_instance(saved(c.definition, instance), c.definition);
    // The failure is reported and the case skipped, because error() cannot be read from a
    // successful result.
    if (verified.has_value()) {
      ADD_FAILURE() << "the edited instance verifies";
      continue;
    }
    EXPECT_EQ(verified.error().kind(), EngineErrorKind::InstanceInvalid);
    EXPECT_EQ(verified.error().message(), "instance does not verify: " + c.message);
  }
  // The unedited states of both flows verify, so each failure above comes from its edit.
  for (const WorkflowInstance* unedited : {&waiting, &at_task, &at_second_approval, &at_timer}) {
    EXPECT_TRUE(verify_instance(saved(flow, *unedited), flow).has_value());
  }
  for (const WorkflowInstance* unedited : {&at_gate, &past_gate}) {
    EXPECT_TRUE(verify_instance(saved(gates, *unedited), gates).has_value());
  }
}

// A saved instance only verifies against the exact template it was started from, in a mode that
// accepts its bundle, with a matching template version.
TEST_F(SavedInstanceTest, RefusesADefinitionItWasNotStartedFrom) {
  const WorkflowDefinition& definition = define(TemplateBuilder().step(1, approval(600)));
  const SavedInstance instance = saved(definition, start(definition));
  ASSERT_TRUE(verify_instance(instance, definition).has_value());

  // Differs only in the approval's expiry, which gives the template a different hash and so makes
  // it a different definition.
  const WorkflowDefinition& other = define(TemplateBuilder().step(1, approval(601)));
  const auto refused = verify_instance(instance, other);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(),
            "definition invalid: the instance was started from template " +
                instance.template_hash.to_string() + ", not from this one (" +
                template_hash(other.workflow_template()).value().to_string() + ")");

  SavedInstance production = instance;
  // Production mode refuses this saved instance, which carries no signed bundle, before any other
  // check.
  production.mode = LoadMode::Production;
  EXPECT_EQ(verify_instance(production, definition).error().message(),
            "bundle rejected: production mode accepts only signed bundles");

  SavedInstance renamed = instance;
  // Only the instance's stated version is changed. The message shows the stated and the actual
  // version side by side.
  renamed.instance.template_version = 8;
  EXPECT_EQ(verify_instance(renamed, definition).error().message(),
            "instance does not verify: it names template " +
                instance.instance.template_id.to_string() + " v8, but its template is " +
                instance.instance.template_id.to_string() + " v7");
}

// A file written and read back equals the original, including facts and the publisher field.
TEST_F(SavedInstanceTest, WritesAndReadsTheFileUnchanged) {
  const WorkflowDefinition& definition =
      define(TemplateBuilder().step(1, policy_check("update.rollout")).step(2).edge(1, 2));
  SavedInstance instance = saved(definition, start(definition));
  // A fact with a newline makes the writer escape it, and the reader must restore it exactly.
  instance.instance.facts = {{"region", "eu"}, {"ticket", "line\nbreak"}};
  instance.publisher = "ab";
  const std::string text = to_file_text(instance);
  // Checks the fixed layout of the text: two-space indent, mode first, then the template hash with
  // its prefix.
  EXPECT_TRUE(text.starts_with("{\n  \"mode\": \"development\",\n  \"template_hash\": \"blake3:"));
  EXPECT_TRUE(text.ends_with("\n}"));
  auto document = json::Document::parse(text);
  ASSERT_TRUE(document.has_value());
  const auto read = read_saved_instance(document->root());
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(*read, instance);
}

// A record that fails at one of its last fields has built the ones before it;
// reading it must let them all go again (the sanitizer build checks for leaks).
TEST_F(SavedInstanceTest, AFileFailingAtALateFieldIsRefusedWithoutALeak) {
  const WorkflowDefinition& definition =
      define(TemplateBuilder()
                 .step(1, policy_check("update.rollout"))
                 .step(2, adapter_action())
                 .step(3, approval(600))
                 .step(4)
                 .edge(1, 2)
                 .edge(2, 3)
                 .edge(3, 4));
  // The policy asks for approval, then the approval step does.
  WorkflowInstance instance = start(definition);
  // The policy parks first, then step 3's approval does. Approving the newest approval each time
  // runs until the manual task is reached.
  while (instance.status == InstanceStatus::WaitingForApproval) {
    auto approved = decide_approval(definition, instance, instance.approvals.back().approval_id,
                                    Verdict::Approve, "alice", kLater, ids_);
    ASSERT_TRUE(approved.has_value()) << approved.error().message();
    instance = std::move(*approved);
  }
  ASSERT_EQ(instance.status, InstanceStatus::WaitingForTask);
  const std::string text = to_file_text(saved(definition, instance));
  // The last field of each record kind, and the instance's own.
  for (const char* key : {"ended_at", "started_at", "completed_at", "decided_at", "queued_at",
                          "evaluated_at", "hash"}) {
    SCOPED_TRACE(key);
    // Matches the key with a null or a plain quoted string value. The value is captured as group
    // 1.
    const std::regex field(std::string("\"") + key + "\": (null|\"[^\"]*\")");
    std::smatch last;
    // Keeps only the last match, so the break lands in the last record that has the key.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), field);
         it != std::sregex_iterator(); ++it) {
      last = *it;
    }
    // Each key must occur in the text; otherwise nothing would be broken and the test would prove
    // nothing.
    ASSERT_FALSE(last.empty());
    std::string broken = text;
    // Replaces the value with the string "x". The JSON still parses, so only the saved-instance
    // reader can refuse it.
    broken.replace(last.position(1), last.length(1), "\"x\"");
    auto document = json::Document::parse(broken);
    ASSERT_TRUE(document.has_value());
    const auto read = read_saved_instance(document->root());
    ASSERT_FALSE(read.has_value());
    // The error must name the line in the file where reading failed.
    EXPECT_NE(read.error().message().find(" at line "), std::string::npos)
        << read.error().message();
  }
}

}  // namespace
}  // namespace corvane_engine
