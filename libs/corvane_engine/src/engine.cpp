#include "corvane_engine/engine.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "closing_reasons.hpp"
#include "parking.hpp"
#include "corvane_engine/step_graph.hpp"
#include "json/quoted.hpp"
#include "tessil_contracts/concatenate.hpp"
#include "tessil_error/try.hpp"

namespace corvane_engine {
namespace {

using corvane_contracts::ApprovalDecision;
using corvane_contracts::ApprovalRecord;
using corvane_contracts::InstanceStatus;
using corvane_contracts::StepDefinition;
using corvane_contracts::TransitionRecord;
using corvane_contracts::WorkflowInstance;
using tessil_contracts::Timestamp;
using tessil_policy::Decision;

// "policy {verb} '{action}' with {effect}", in a string of just that size:
// a run keeps one with every policy check it passes.
std::string policy_reason(std::string_view verb, std::string_view action, std::string_view effect) {
  return tessil_contracts::concatenate({"policy ", verb, " '", action, "' with ", effect});
}

// What each Park records: the status the instance waits in, and the reason
// of the transition there. The reason is for people; what parked an instance
// is read back from typed state (see approval_park), never from this text.
struct ParkRecord {
  InstanceStatus waiting;
  std::string_view reason;
};
constexpr std::array<ParkRecord, 5> kParkRecords = {{
    {InstanceStatus::WaitingForApproval, "high-risk step requires approval"},
    {InstanceStatus::WaitingForApproval, "approval requested"},
    {InstanceStatus::WaitingForApproval, "policy requires approval"},
    {InstanceStatus::WaitingForTask, "manual task"},
    {InstanceStatus::WaitingForTimer, "timer"},
}};
static_assert(kParkRecords.size() == kParkNames.json.size());

const ParkRecord& record_of(Park park) { return kParkRecords[static_cast<std::size_t>(park)]; }

// Whether the step a wait ended at is entered again: a high-risk gate stands
// before its step, which the gate now lets through; every other wait was the
// step's own work, and the run goes on past it.
bool enters_again(Park park) { return park == Park::HighRiskGate; }

// Moves `instance` to `to`, appending the transition's record, chained to
// the one before. The canonical bytes of the record are written into
// `scratch`, kept from one record to the next.
std::expected<void, EngineError> apply_transition(
    WorkflowInstance& instance, InstanceStatus to, std::string reason, Timestamp now,
    std::optional<tessil_policy::PolicyDecision> decision, std::string& scratch) {
  const InstanceStatus from = instance.status;
  if (!corvane_contracts::can_transition(from, to)) {
    return std::unexpected(EngineError::invalid_transition(from, to));
  }
  std::vector<TransitionRecord>& records = instance.transitions;
  std::optional<tessil_crypto::ContentHash> previous;
  if (!records.empty()) previous = records.back().hash;
  TransitionRecord& record = records.emplace_back(TransitionRecord{
      records.size(), instance.instance_id, from, to, std::move(reason), now, std::move(previous),
      std::move(decision), tessil_crypto::ContentHash(tessil_crypto::HashAlgorithm::Blake3, {})});
  corvane_contracts::seal_transition_record(record, scratch);
  instance.status = to;
  if (corvane_contracts::is_terminal(to)) instance.ended_at = now;
  return {};
}

// What entering a step leaves to do: go on, wait for what `park` names, or
// nothing (the instance failed).
struct Next {
  enum class Then { Advance, Wait, End } then;
  Park park = Park::HighRiskGate;

  static Next advance() { return {Then::Advance}; }
  static Next wait(Park park) { return {Then::Wait, park}; }
  static Next end() { return {Then::End}; }
};

// One call of the engine: the instance being started or resumed and what
// every step needs. The steps are driven by a loop in drive(), not by
// enter_step and advance calling each other, so a long chain cannot exhaust
// the stack. With a prediction to fill in, the run goes on past every wait
// (see predict_run).
class Run {
 public:
  Run(const WorkflowDefinition& definition, WorkflowInstance& instance, Timestamp now,
      tessil_contracts::IdSource& ids, PredictedRun* prediction = nullptr)
      : definition_(definition),
        template_(definition.workflow_template()),
        graph_(definition.graph()),
        instance_(instance),
        now_(now),
        ids_(ids),
        prediction_(prediction) {}

  std::expected<void, EngineError> start() {
    reserve_records();
    TRY(apply_transition(InstanceStatus::Pending, "created"));
    TRY(apply_transition(InstanceStatus::Running, "started"));
    const auto start = graph_.start_step();
    if (!start) return std::unexpected(EngineError::internal("no start step"));
    instance_.current_step = template_.steps[*start].step_id;
    return drive(*start);
  }

  // Enters the step at `position` and every step after it, until the
  // instance waits or ends.
  std::expected<void, EngineError> drive(std::optional<std::uint32_t> step) {
    while (step) {
      if (prediction_) prediction_->steps.push_back(PredictedStep{*step, {}, {}, {}});
      Next next = TRY(enter_step(*step));
      if (prediction_) next = TRY(pass_waits(*step, next));
      if (next.then != Next::Then::Advance) break;
      step = TRY(advance(*step));
    }
    return {};
  }

  // Goes on past the step at `position`, as if it had just been carried out.
  std::expected<void, EngineError> drive_past(std::uint32_t position) {
    return drive(TRY(advance(position)));
  }

  // Goes on from the step at `position` once the wait that `park` names
  // ended well.
  std::expected<void, EngineError> resume(Park park, std::uint32_t position) {
    return enters_again(park) ? drive(position) : drive_past(position);
  }

  // The position of the step the instance stands on.
  std::expected<std::uint32_t, EngineError> current_position() const {
    if (!instance_.current_step) return std::unexpected(EngineError::internal("no current step"));
    const auto position = graph_.find(*instance_.current_step);
    if (!position) {
      return std::unexpected(EngineError::internal(
          "step " + instance_.current_step->to_string() + " not in template"));
    }
    return *position;
  }

  std::expected<void, EngineError> apply_transition(
      InstanceStatus to, std::string reason,
      std::optional<tessil_policy::PolicyDecision> decision = std::nullopt) {
    return corvane_engine::apply_transition(instance_, to, std::move(reason), now_,
                                            std::move(decision), scratch_);
  }

 private:
  // Room for every record the run can leave, so a long run's lists are not
  // moved, and briefly held twice, each time they outgrow their space. Only
  // policy checks record a transition and go on; any other step that records
  // one stops the run. Room that a run does not use is never touched.
  void reserve_records() {
    std::size_t policy_checks = 0;
    std::size_t queued_actions = 0;
    for (const StepDefinition& step : template_.steps) {
      policy_checks += std::holds_alternative<corvane_contracts::PolicyCheck>(step.kind);
      queued_actions += std::holds_alternative<corvane_contracts::AdapterActionStep>(step.kind) ||
                        std::holds_alternative<corvane_contracts::Notification>(step.kind);
    }
    // created, started, one that stops the run or ends the flow
    instance_.transitions.reserve(policy_checks + 3);
    instance_.actions.reserve(queued_actions);
  }

  // Parks the instance: the wait's transition, with the decision that asked
  // for it if any.
  std::expected<Next, EngineError> wait_for(
      Park park, std::optional<tessil_policy::PolicyDecision> decision = std::nullopt) {
    const ParkRecord& record = record_of(park);
    TRY(apply_transition(record.waiting, std::string(record.reason), std::move(decision)));
    return Next::wait(park);
  }

  std::expected<Next, EngineError> enter_step(std::uint32_t position) {
    const StepDefinition& step = template_.steps[position];
    instance_.current_step = step.step_id;

    const bool is_approval = std::holds_alternative<corvane_contracts::Approval>(step.kind);
    if (step.risk == corvane_contracts::RiskLevel::High && !is_approval && !has_approval(step)) {
      append_approval(step, Park::HighRiskGate);
      return wait_for(Park::HighRiskGate);
    }
    return std::visit([&](const auto& kind) { return carry_out(step, kind); }, step.kind);
  }

  // Goes on past the waits at the step at `position` as if each ended well:
  // the approval approved, the task done, the timer elapsed, and then as
  // resume() goes on.
  std::expected<Next, EngineError> pass_waits(std::uint32_t position, Next next) {
    while (next.then == Next::Then::Wait) {
      prediction_->steps.back().parks.push_back(next.park);
      if (next.park == Park::ManualTask) {
        instance_.tasks.back().status = corvane_contracts::TaskStatus::Completed;
        instance_.tasks.back().completed_at = now_;
      } else if (next.park != Park::Timer) {
        instance_.approvals.back().decision = ApprovalDecision::Approved;
        instance_.approvals.back().decided_at = now_;
      }
      TRY(apply_transition(InstanceStatus::Running, "assumed passed"));
      if (!enters_again(next.park)) return Next::advance();
      next = TRY(enter_step(position));
    }
    return next;
  }

  // Whether an approved approval for `step` is still open at now.
  bool has_approval(const StepDefinition& step) const {
    for (const ApprovalRecord& approval : instance_.approvals) {
      if (approval.step_id == step.step_id && approval.decision == ApprovalDecision::Approved &&
          !now_.is_after(approval.expires_at)) {
        return true;
      }
    }
    return false;
  }

  std::expected<Next, EngineError> carry_out(const StepDefinition& step,
                                             const corvane_contracts::ManualTask& task) {
    instance_.tasks.push_back(corvane_contracts::TaskRecord{
        ids_.next<corvane_contracts::TaskId>(), instance_.instance_id, step.step_id, task.title,
        task.description_encrypted, corvane_contracts::TaskStatus::Open, now_, std::nullopt});
    return wait_for(Park::ManualTask);
  }

  std::expected<Next, EngineError> carry_out(const StepDefinition& step,
                                             const corvane_contracts::Approval&) {
    append_approval(step, Park::Approval);
    return wait_for(Park::Approval);
  }

  std::expected<Next, EngineError> carry_out(const StepDefinition& step,
                                             const corvane_contracts::PolicyCheck& check) {
    PolicyOutcome outcome = definition_.policy().decide(check.action, instance_);
    if (prediction_) prediction_->steps.back().policy = outcome;
    const std::string_view effect = tessil_policy::kDecisionNames.debug_name(outcome.effect);
    switch (outcome.effect) {
      case Decision::Allow:
      case Decision::Warn:
        TRY(apply_transition(InstanceStatus::Running, policy_reason("allowed", check.action, effect),
                             std::move(outcome.decision)));
        return Next::advance();
      case Decision::RequireApproval:
      case Decision::RequireReauthentication:
      case Decision::RequireException:
        append_approval(step, Park::PolicyApproval);
        return wait_for(Park::PolicyApproval, std::move(outcome.decision));
      case Decision::Deny:
      case Decision::Pass:
      case Decision::Fail:
      case Decision::NotApplicable:
      case Decision::Unknown:
        TRY(apply_transition(InstanceStatus::Failed, policy_reason("blocked", check.action, effect),
                             std::move(outcome.decision)));
        return Next::end();
    }
    return std::unexpected(EngineError::internal("unknown policy effect"));
  }

  std::expected<Next, EngineError> carry_out(const StepDefinition& step,
                                             const corvane_contracts::AdapterActionStep& action) {
    queue_action(step, action.action);
    return Next::advance();
  }

  std::expected<Next, EngineError> carry_out(const StepDefinition&,
                                             const corvane_contracts::Timer&) {
    return wait_for(Park::Timer);
  }

  std::expected<Next, EngineError> carry_out(const StepDefinition&,
                                             const corvane_contracts::Branch&) {
    return Next::advance();
  }

  std::expected<Next, EngineError> carry_out(const StepDefinition& step,
                                             const corvane_contracts::Notification& notification) {
    queue_action(step, corvane_contracts::WebhookNotification{notification.subject});
    return Next::advance();
  }

  void append_approval(const StepDefinition& step, Park park) {
    ApprovalTerms terms = approval_terms(park, step, now_);
    instance_.approvals.push_back(ApprovalRecord{
        ids_.next<corvane_contracts::ApprovalId>(), instance_.instance_id, step.step_id,
        std::move(terms.approval_type), ApprovalDecision::Pending, std::nullopt, terms.expires_at,
        now_, std::nullopt});
  }

  void queue_action(const StepDefinition& step, corvane_contracts::AdapterKind action) {
    instance_.actions.push_back(corvane_contracts::AdapterAction{
        ids_.next<corvane_contracts::ActionId>(), instance_.instance_id, step.step_id,
        std::move(action), corvane_contracts::ActionStatus::Queued, now_});
  }

  // The step to enter next, or none when the flow ended here.
  std::expected<std::optional<std::uint32_t>, EngineError> advance(std::uint32_t position) {
    const StepDefinition& step = template_.steps[position];
    const auto outgoing = graph_.outgoing(position);
    if (outgoing.empty()) {
      instance_.current_step.reset();
      TRY(apply_transition(InstanceStatus::Completed, "flow end"));
      return std::nullopt;
    }
    std::uint32_t followed = outgoing.front();
    if (const auto* branch = std::get_if<corvane_contracts::Branch>(&step.kind)) {
      followed = TRY(branch_edge(*branch, outgoing));
    }
    if (prediction_) prediction_->steps.back().edge = followed;
    const auto target = graph_.target(followed);
    if (!target) {
      return std::unexpected(EngineError::internal(
          "step " + template_.edges[followed].to.to_string() + " not in template"));
    }
    return *target;
  }

  // The edge the instance's value of the branch fact picks.
  std::expected<std::uint32_t, EngineError> branch_edge(const corvane_contracts::Branch& branch,
                                                        std::span<const std::uint32_t> outgoing) {
    std::optional<std::string_view> value;
    if (const auto fact = instance_.facts.find(branch.fact); fact != instance_.facts.end()) {
      value = fact->second;
    }
    if (const auto edge = corvane_engine::branch_edge(template_, outgoing, value)) return *edge;
    return std::unexpected(EngineError::definition_invalid(
        "branch on '" + json::escape_for_display(branch.fact) +
        "' has no matching or default edge"));
  }

  const WorkflowDefinition& definition_;
  const corvane_contracts::WorkflowTemplate& template_;
  const StepGraph& graph_;
  WorkflowInstance& instance_;
  Timestamp now_;
  tessil_contracts::IdSource& ids_;
  PredictedRun* prediction_;
  // The canonical bytes of the record being hashed, kept from one record to
  // the next.
  std::string scratch_;
};

// A draft instance of the definition's template.
WorkflowInstance new_instance(const WorkflowDefinition& definition, std::string title,
                              corvane_contracts::Facts facts, Timestamp now,
                              tessil_contracts::IdSource& ids) {
  const corvane_contracts::WorkflowTemplate& t = definition.workflow_template();
  return WorkflowInstance{1,
                          ids.next<corvane_contracts::InstanceId>(),
                          t.tenant_id,
                          t.workspace_id,
                          t.template_id,
                          t.version,
                          std::move(title),
                          InstanceStatus::Draft,
                          std::nullopt,
                          std::move(facts),
                          {},
                          {},
                          {},
                          {},
                          now,
                          std::nullopt};
}

}  // namespace

std::expected<WorkflowInstance, EngineError> start_instance(const WorkflowDefinition& definition,
                                                            std::string title,
                                                            corvane_contracts::Facts facts,
                                                            Timestamp now,
                                                            tessil_contracts::IdSource& ids) {
  WorkflowInstance instance = new_instance(definition, std::move(title), std::move(facts), now, ids);
  Run run(definition, instance, now, ids);
  if (auto started = run.start(); !started) return std::unexpected(std::move(started).error());
  return instance;
}

std::expected<PredictedRun, EngineError> predict_run(const WorkflowDefinition& definition,
                                                     corvane_contracts::Facts facts, Timestamp now,
                                                     tessil_contracts::IdSource& ids) {
  WorkflowInstance instance = new_instance(definition, "predicted", std::move(facts), now, ids);
  PredictedRun prediction;
  Run run(definition, instance, now, ids, &prediction);
  TRY(run.start());
  prediction.end = instance.status;
  prediction.would_queue_actions = instance.actions.size();
  return prediction;
}


namespace {

using corvane_contracts::TaskRecord;

std::expected<void, EngineError> refuse_terminal(const WorkflowInstance& instance) {
  if (corvane_contracts::is_terminal(instance.status)) {
    return std::unexpected(EngineError::instance_terminal(instance.status));
  }
  return {};
}

std::expected<void, EngineError> require_status(const WorkflowInstance& instance,
                                                InstanceStatus waiting) {
  if (instance.status != waiting) {
    return std::unexpected(EngineError::invalid_transition(instance.status, InstanceStatus::Running));
  }
  return {};
}

// Only the record the instance's last wait created may end that wait: the
// last of `count` records of its kind, when its waits created that many. Any
// other one, open or pending as it may be, was made by no transition.
std::expected<void, EngineError> require_waited_on(const WorkflowInstance& instance,
                                                   InstanceStatus waiting, std::size_t position,
                                                   std::size_t count, std::string_view kind,
                                                   const std::string& id) {
  const std::size_t created = waits_for(instance, waiting);
  if (count != created || position + 1 != created) {
    return std::unexpected(EngineError::instance_invalid(
        tessil_contracts::concatenate({kind, id, " is not the one the instance waits on"})));
  }
  return {};
}

}  // namespace

std::expected<WorkflowInstance, EngineError> complete_task(const WorkflowDefinition& definition,
                                                           WorkflowInstance instance,
                                                           const corvane_contracts::TaskId& task_id,
                                                           std::string_view by, Timestamp now,
                                                           tessil_contracts::IdSource& ids) {
  TRY(refuse_terminal(instance));
  const auto task = std::ranges::find(instance.tasks, task_id, &TaskRecord::task_id);
  if (task == instance.tasks.end()) return std::unexpected(EngineError::unknown_task(task_id));
  if (task->status != corvane_contracts::TaskStatus::Open) {
    return std::unexpected(EngineError::task_not_open(
        task_id, corvane_contracts::kTaskStatusNames.json_name(task->status)));
  }
  TRY(require_status(instance, InstanceStatus::WaitingForTask));
  TRY(require_waited_on(instance, InstanceStatus::WaitingForTask,
                        static_cast<std::size_t>(task - instance.tasks.begin()),
                        instance.tasks.size(), "task ", task_id.to_string()));
  task->status = corvane_contracts::TaskStatus::Completed;
  task->completed_at = now;
  Run run(definition, instance, now, ids);
  const std::uint32_t position = TRY(run.current_position());
  TRY(run.apply_transition(InstanceStatus::Running,
                           closing_reason(kTaskCompleted, task_id.text(), by)));
  TRY(run.resume(Park::ManualTask, position));
  return instance;
}

std::expected<WorkflowInstance, EngineError> decide_approval(
    const WorkflowDefinition& definition, WorkflowInstance instance,
    const corvane_contracts::ApprovalId& approval_id, Verdict verdict, std::string_view by,
    Timestamp now, tessil_contracts::IdSource& ids) {
  TRY(refuse_terminal(instance));
  const auto approval =
      std::ranges::find(instance.approvals, approval_id, &ApprovalRecord::approval_id);
  if (approval == instance.approvals.end()) {
    return std::unexpected(EngineError::unknown_approval(approval_id));
  }
  if (approval->decision != ApprovalDecision::Pending) {
    return std::unexpected(EngineError::approval_already_decided(approval_id));
  }
  if (now.is_after(approval->expires_at)) {
    return std::unexpected(EngineError::approval_expired(approval_id));
  }
  TRY(require_status(instance, InstanceStatus::WaitingForApproval));
  TRY(require_waited_on(instance, InstanceStatus::WaitingForApproval,
                        static_cast<std::size_t>(approval - instance.approvals.begin()),
                        instance.approvals.size(), "approval ", approval_id.to_string()));
  Run run(definition, instance, now, ids);
  const std::uint32_t position = TRY(run.current_position());
  const StepDefinition& step = definition.workflow_template().steps[position];
  if (approval->step_id != step.step_id) {
    return std::unexpected(EngineError::instance_invalid(
        "approval " + approval_id.to_string() + " is for step " + approval->step_id.to_string() +
        ", not for step " + step.step_id.to_string() + " that the instance waits at"));
  }
  const TransitionRecord& parking = instance.transitions.back();
  const Park parked_by = approval_park(parking, step);
  const bool consent_lapsed = parked_by == Park::PolicyApproval &&
                              parking.policy_decision->expires_at &&
                              now.is_after(*parking.policy_decision->expires_at);
  approval->decided_at = now;
  if (verdict == Verdict::Reject) {
    approval->decision = ApprovalDecision::Rejected;
    TRY(run.apply_transition(InstanceStatus::Failed,
                             closing_reason(kApprovalRejected, approval_id.text(), by)));
    return instance;
  }
  approval->decision = ApprovalDecision::Approved;
  TRY(run.apply_transition(InstanceStatus::Running,
                           closing_reason(kApprovalApproved, approval_id.text(), by)));
  // Past a policy approval the policy is not asked again: the approval
  // stands for its consent, but only while the decision that asked for it
  // holds. Once that decision has expired the check is made afresh, as if
  // the step were entered for the first time.
  if (consent_lapsed) {
    TRY(run.drive(position));
  } else {
    TRY(run.resume(parked_by, position));
  }
  return instance;
}

std::expected<WorkflowInstance, EngineError> fire_timer(const WorkflowDefinition& definition,
                                                        WorkflowInstance instance, Timestamp now,
                                                        tessil_contracts::IdSource& ids) {
  TRY(refuse_terminal(instance));
  TRY(require_status(instance, InstanceStatus::WaitingForTimer));
  Run run(definition, instance, now, ids);
  const std::uint32_t position = TRY(run.current_position());
  const auto* timer =
      std::get_if<corvane_contracts::Timer>(&definition.workflow_template().steps[position].kind);
  if (!timer) return std::unexpected(EngineError::internal("the instance waits at no timer"));
  const Timestamp due =
      instance.transitions.back().at.saturating_add_seconds(timer->duration_seconds);
  if (due.is_after(now)) {
    return std::unexpected(EngineError::timer_not_due(due.rfc3339_text().view()));
  }
  TRY(run.apply_transition(InstanceStatus::Running, "timer fired"));
  TRY(run.resume(Park::Timer, position));
  return instance;
}

std::expected<WorkflowInstance, EngineError> cancel_instance(WorkflowInstance instance,
                                                             std::string_view by,
                                                             std::string_view reason,
                                                             Timestamp now) {
  TRY(refuse_terminal(instance));
  const std::string who = reason.empty()
                              ? tessil_contracts::concatenate({"cancelled by ", by})
                              : tessil_contracts::concatenate({"cancelled by ", by, ": ", reason});
  std::string scratch;
  const auto transition = [&](InstanceStatus to, std::string text) {
    return apply_transition(instance, to, std::move(text), now, std::nullopt, scratch);
  };
  // A waiting instance cannot end from where it stands: it is taken off its
  // wait first.
  if (!corvane_contracts::can_transition(instance.status, InstanceStatus::Cancelled)) {
    TRY(transition(InstanceStatus::Running,
                   tessil_contracts::concatenate({"cancel requested by ", by})));
  }
  TRY(transition(InstanceStatus::Cancelled, who));
  for (TaskRecord& task : instance.tasks) {
    if (task.status == corvane_contracts::TaskStatus::Open) {
      task.status = corvane_contracts::TaskStatus::Cancelled;
    }
  }
  for (ApprovalRecord& approval : instance.approvals) {
    if (approval.decision == ApprovalDecision::Pending) {
      approval.decision = ApprovalDecision::Cancelled;
      approval.decided_at = now;
    }
  }
  for (corvane_contracts::AdapterAction& action : instance.actions) {
    if (action.status == corvane_contracts::ActionStatus::Queued) {
      action.status = corvane_contracts::ActionStatus::Cancelled;
    }
  }
  return instance;
}

}  // namespace corvane_engine
