#pragma once
// The workflow engine: starts an instance of a loaded definition and drives it
// from step to step until it waits for something outside the program (a
// manual task, an approval, a timer) or ends (completed or failed); then takes
// it on from its wait when the task is done, the approval decided or the
// timer due, or cancels it. Every status change appends a hash-chained
// transition record. Adapter actions are only queued.

#include <expected>
#include <string>
#include <string_view>

#include "corvane_contracts/instance.hpp"
#include "corvane_engine/definition.hpp"
#include "corvane_engine/engine_error.hpp"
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
// by {by}", then on past the task's step. Errors: UnknownTask, TaskNotOpen.
[[nodiscard]] std::expected<corvane_contracts::WorkflowInstance, EngineError> complete_task(
    const WorkflowDefinition& definition, corvane_contracts::WorkflowInstance instance,
    const corvane_contracts::TaskId& task_id, std::string_view by,
    tessil_contracts::Timestamp now, tessil_contracts::IdSource& ids);

enum class Verdict { Approve, Reject };

// The pending approval `approval_id` is decided at `now`. Approved: running
// "approval {id} approved by {by}", then on according to what parked the
// instance, as its last transition says: past an approval step; into a
// high-risk step again, whose gate now finds the approval; past a policy step
// without asking the policy again. Rejected: failed "approval {id} rejected by
// {by}". Errors: UnknownApproval, ApprovalAlreadyDecided, ApprovalExpired
// (past its expires_at; nothing changes).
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

}  // namespace corvane_engine
