#pragma once
// The workflow engine: starts an instance of a loaded definition and drives it
// from step to step until it waits for something outside the program (a
// manual task, an approval, a timer) or ends (completed or failed); then takes
// it on from its wait when the task is done, the approval decided or the
// timer due, or cancels it. Every status change appends a hash-chained
// transition record. Adapter actions are only queued.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane_contracts/instance.hpp"
#include "corvane_engine/definition.hpp"
#include "corvane_engine/engine_error.hpp"
#include "corvane_engine/policy_client.hpp"
#include "json/enum_names.hpp"
#include "tessil_contracts/id_source.hpp"
#include "tessil_contracts/timestamp.hpp"

namespace corvane_engine {

// Creates an instance of the definition's template with `title` and `facts`,
// passes it through draft -> pending -> running and enters the start step.
// Everything made carries `now`; new ids come from `ids`. Policy outcomes are
// results, not errors: a blocked step fails the instance, which is returned.
// Errors: Internal "no start step" / "step {id} not in template",
// DefinitionInvalid for a branch with neither a matching nor a default edge,
// InvalidTransition. On error the partly run instance is discarded. Runs in time linear in the
// steps entered, with no recursion.
[[nodiscard]] std::expected<corvane_contracts::WorkflowInstance, EngineError> start_instance(
    const WorkflowDefinition& definition, std::string title, corvane_contracts::Facts facts,
    tessil_contracts::Timestamp now, tessil_contracts::IdSource& ids);

// The operations below take a waiting instance of `definition` on from its
// wait, each through the one transition operation, so its chain continues
// from its last record, and return the changed instance. A terminal instance
// is refused first (InstanceTerminal); an instance not waiting for what the
// operation gives it is refused with InvalidTransition from its status to
// running. On any error the instance is discarded unchanged; errors of the
// steps entered afterwards are start_instance's.

// The open task `task_id` is completed at `now`: running "task {id} completed
// by {by}", then on past the task's step. Errors: UnknownTask, TaskNotOpen,
// InstanceInvalid for a task other than the one the instance's last wait
// created.
[[nodiscard]] std::expected<corvane_contracts::WorkflowInstance, EngineError> complete_task(
    const WorkflowDefinition& definition, corvane_contracts::WorkflowInstance instance,
    const corvane_contracts::TaskId& task_id, std::string_view by,
    tessil_contracts::Timestamp now, tessil_contracts::IdSource& ids);

enum class Verdict { Approve, Reject };

// The pending approval `approval_id` is decided at `now`. Approved: running
// "approval {id} approved by {by}", then on according to what parked the
// instance: past an approval step; into a high-risk step again, whose gate
// now finds the approval; past a policy step without asking the policy again
// while the decision that asked for the approval holds, and through the
// policy's check again once that decision has expired.
// What parked it is read from typed state, never from a reason: a parking
// transition that carries a policy decision was a policy's, else the kind of
// the step it waits at tells. Rejected: failed "approval {id} rejected by
// {by}". Errors: UnknownApproval, ApprovalAlreadyDecided, ApprovalExpired
// (past its expires_at; nothing changes), InstanceInvalid for an approval
// other than the one the instance's last wait created, or of another step
// than the one the instance waits at.
[[nodiscard]] std::expected<corvane_contracts::WorkflowInstance, EngineError> decide_approval(
    const WorkflowDefinition& definition, corvane_contracts::WorkflowInstance instance,
    const corvane_contracts::ApprovalId& approval_id, Verdict verdict, std::string_view by,
    tessil_contracts::Timestamp now, tessil_contracts::IdSource& ids);

// The timer the instance waits at fires: running "timer fired", then on past
// the timer's step. It is due its step's duration after the transition that
// parked the instance; earlier, TimerNotDue names when.
[[nodiscard]] std::expected<corvane_contracts::WorkflowInstance, EngineError> fire_timer(
    const WorkflowDefinition& definition, corvane_contracts::WorkflowInstance instance,
    tessil_contracts::Timestamp now, tessil_contracts::IdSource& ids);

// Ends an instance that is not terminal: cancelled "cancelled by {by}" (":
// {reason}" added when there is one). A waiting instance first passes to
// running "cancel requested by {by}". Open tasks, pending approvals and queued
// actions are cancelled with it. Needs no definition: no step is entered.
[[nodiscard]] std::expected<corvane_contracts::WorkflowInstance, EngineError> cancel_instance(
    corvane_contracts::WorkflowInstance instance, std::string_view by, std::string_view reason,
    tessil_contracts::Timestamp now);

// Why a run stops at a step to wait for something outside the program.
enum class Park {
  HighRiskGate,    // a high-risk step other than an approval, before it is entered
  Approval,        // an approval step
  PolicyApproval,  // a policy check whose effect asks for approval
  ManualTask,
  Timer,
};

inline constexpr json::EnumNames<Park, 5> kParkNames{
    {"high_risk_gate", "approval", "policy_approval", "manual_task", "timer"},
    {"HighRiskGate", "Approval", "PolicyApproval", "ManualTask", "Timer"}};

// One step a run enters, in the order it enters them.
struct PredictedStep {
  std::uint32_t position;  // in the template's steps
  // Where entering it waits, in order: a high-risk manual task waits at its
  // gate, then for its task.
  std::vector<Park> parks;
  // The decision of a policy_check step.
  std::optional<PolicyOutcome> policy;
  // The edge, by position in the template's edges, the run leaves it by;
  // none where the run ends.
  std::optional<std::uint32_t> edge;
};

struct PredictedRun {
  std::vector<PredictedStep> steps;
  // Completed, or Failed when a policy check blocked the last step.
  corvane_contracts::InstanceStatus end = corvane_contracts::InstanceStatus::Completed;
  // The adapter actions the run queued on the way.
  std::uint64_t would_queue_actions = 0;
};

// The path start_instance would take with `facts`, found by running it: the
// same branch choices, and the same policy inputs decided by the definition's
// client. Where the run would wait, it goes on as if the wait had ended well
// (every approval approved, the task done, the timer elapsed), as the
// operations above take an instance on: past a high-risk gate the step is
// entered again, past any other wait the run goes on to the next step. Ends
// where the flow ends or a policy check blocks. Errors as start_instance's.
[[nodiscard]] std::expected<PredictedRun, EngineError> predict_run(
    const WorkflowDefinition& definition, corvane_contracts::Facts facts,
    tessil_contracts::Timestamp now, tessil_contracts::IdSource& ids);

}  // namespace corvane_engine
