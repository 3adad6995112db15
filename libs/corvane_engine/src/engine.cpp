#include "corvane_engine/engine.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "json/quoted.hpp"
#include "step_graph.hpp"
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

// How long a high-risk gate or a policy approval stays open.
constexpr std::int64_t kGateApprovalSeconds = 86400;

// "policy {verb} '{action}' with {effect}", in a string of just that size:
// a run keeps one with every policy check it passes.
std::string policy_reason(std::string_view verb, std::string_view action, std::string_view effect) {
  return tessil_contracts::concatenate({"policy ", verb, " '", action, "' with ", effect});
}

// What entering a step leaves to do.
enum class Next { Stop, Advance };

// One call of start_instance: the instance being started and what every step
// needs. The steps are driven by a loop in start(), not by enter_step and
// advance calling each other, so a long chain cannot exhaust the stack.
class Run {
 public:
  Run(const WorkflowDefinition& definition, WorkflowInstance& instance, Timestamp now,
      tessil_contracts::IdSource& ids)
      : definition_(definition),
        template_(definition.workflow_template()),
        graph_(definition.graph()),
        instance_(instance),
        now_(now),
        ids_(ids) {}

  std::expected<void, EngineError> start() {
    reserve_records();
    TRY(apply_transition(InstanceStatus::Pending, "created"));
    TRY(apply_transition(InstanceStatus::Running, "started"));
    const auto start = graph_.start_step();
    if (!start) return std::unexpected(EngineError::internal("no start step"));
    instance_.current_step = template_.steps[*start].step_id;
    std::optional<std::uint32_t> step = *start;
    while (step) {
      if (TRY(enter_step(*step)) == Next::Stop) break;
      step = TRY(advance(*step));
    }
    return {};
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

  std::expected<Next, EngineError> enter_step(std::uint32_t position) {
    const StepDefinition& step = template_.steps[position];
    instance_.current_step = step.step_id;

    const bool is_approval = std::holds_alternative<corvane_contracts::Approval>(step.kind);
    if (step.risk == corvane_contracts::RiskLevel::High && !is_approval && !has_approval(step)) {
      append_approval(step, "high-risk gate: " + step.name,
                      now_.saturating_add_seconds(kGateApprovalSeconds));
      TRY(apply_transition(InstanceStatus::WaitingForApproval, "high-risk step requires approval"));
      return Next::Stop;
    }
    return std::visit([&](const auto& kind) { return carry_out(step, kind); }, step.kind);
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
    TRY(apply_transition(InstanceStatus::WaitingForTask, "manual task"));
    return Next::Stop;
  }

  std::expected<Next, EngineError> carry_out(const StepDefinition& step,
                                             const corvane_contracts::Approval& approval) {
    append_approval(step, approval.approval_type,
                    now_.saturating_add_seconds(approval.expires_in_seconds));
    TRY(apply_transition(InstanceStatus::WaitingForApproval, "approval requested"));
    return Next::Stop;
  }

  std::expected<Next, EngineError> carry_out(const StepDefinition& step,
                                             const corvane_contracts::PolicyCheck& check) {
    PolicyOutcome outcome = definition_.policy().decide(check.action, instance_);
    const std::string_view effect = tessil_policy::kDecisionNames.debug_name(outcome.effect);
    switch (outcome.effect) {
      case Decision::Allow:
      case Decision::Warn:
        TRY(apply_transition(InstanceStatus::Running, policy_reason("allowed", check.action, effect),
                             std::move(outcome.decision)));
        return Next::Advance;
      case Decision::RequireApproval:
      case Decision::RequireReauthentication:
      case Decision::RequireException:
        append_approval(step, "policy: " + check.action,
                        now_.saturating_add_seconds(kGateApprovalSeconds));
        TRY(apply_transition(InstanceStatus::WaitingForApproval, "policy requires approval",
                             std::move(outcome.decision)));
        return Next::Stop;
      case Decision::Deny:
      case Decision::Pass:
      case Decision::Fail:
      case Decision::NotApplicable:
      case Decision::Unknown:
        TRY(apply_transition(InstanceStatus::Failed, policy_reason("blocked", check.action, effect),
                             std::move(outcome.decision)));
        return Next::Stop;
    }
    return std::unexpected(EngineError::internal("unknown policy effect"));
  }

  std::expected<Next, EngineError> carry_out(const StepDefinition& step,
                                             const corvane_contracts::AdapterActionStep& action) {
    queue_action(step, action.action);
    return Next::Advance;
  }

  std::expected<Next, EngineError> carry_out(const StepDefinition&,
                                             const corvane_contracts::Timer&) {
    TRY(apply_transition(InstanceStatus::WaitingForTimer, "timer"));
    return Next::Stop;
  }

  std::expected<Next, EngineError> carry_out(const StepDefinition&,
                                             const corvane_contracts::Branch&) {
    return Next::Advance;
  }

  std::expected<Next, EngineError> carry_out(const StepDefinition& step,
                                             const corvane_contracts::Notification& notification) {
    queue_action(step, corvane_contracts::WebhookNotification{notification.subject});
    return Next::Advance;
  }

  void append_approval(const StepDefinition& step, std::string approval_type,
                       Timestamp expires_at) {
    instance_.approvals.push_back(ApprovalRecord{
        ids_.next<corvane_contracts::ApprovalId>(), instance_.instance_id, step.step_id,
        std::move(approval_type), ApprovalDecision::Pending, std::nullopt, expires_at, now_,
        std::nullopt});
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
    const auto target = graph_.target(followed);
    if (!target) {
      return std::unexpected(EngineError::internal(
          "step " + template_.edges[followed].to.to_string() + " not in template"));
    }
    return *target;
  }

  // The first edge whose `when` equals the branch fact's value, else the
  // first edge without a `when`.
  std::expected<std::uint32_t, EngineError> branch_edge(const corvane_contracts::Branch& branch,
                                                        std::span<const std::uint32_t> outgoing) {
    if (const auto fact = instance_.facts.find(branch.fact); fact != instance_.facts.end()) {
      for (std::uint32_t edge : outgoing) {
        if (template_.edges[edge].when == fact->second) return edge;
      }
    }
    for (std::uint32_t edge : outgoing) {
      if (!template_.edges[edge].when) return edge;
    }
    return std::unexpected(EngineError::definition_invalid(
        "branch on '" + json::escape_for_display(branch.fact) +
        "' has no matching or default edge"));
  }

  std::expected<void, EngineError> apply_transition(
      InstanceStatus to, std::string reason,
      std::optional<tessil_policy::PolicyDecision> decision = std::nullopt) {
    const InstanceStatus from = instance_.status;
    if (!corvane_contracts::can_transition(from, to)) {
      return std::unexpected(EngineError::invalid_transition(from, to));
    }
    std::vector<TransitionRecord>& records = instance_.transitions;
    std::optional<tessil_crypto::ContentHash> previous;
    if (!records.empty()) previous = records.back().hash;
    TransitionRecord& record = records.emplace_back(TransitionRecord{
        records.size(), instance_.instance_id, from, to, std::move(reason), now_,
        std::move(previous), std::move(decision),
        tessil_crypto::ContentHash(tessil_crypto::HashAlgorithm::Blake3, {})});
    corvane_contracts::seal_transition_record(record, scratch_);
    instance_.status = to;
    if (corvane_contracts::is_terminal(to)) instance_.ended_at = now_;
    return {};
  }

  const WorkflowDefinition& definition_;
  const corvane_contracts::WorkflowTemplate& template_;
  const StepGraph& graph_;
  WorkflowInstance& instance_;
  Timestamp now_;
  tessil_contracts::IdSource& ids_;
  // The canonical bytes of the record being hashed, kept from one record to
  // the next.
  std::string scratch_;
};

}  // namespace

std::expected<WorkflowInstance, EngineError> start_instance(const WorkflowDefinition& definition,
                                                            std::string title,
                                                            corvane_contracts::Facts facts,
                                                            Timestamp now,
                                                            tessil_contracts::IdSource& ids) {
  const corvane_contracts::WorkflowTemplate& t = definition.workflow_template();
  WorkflowInstance instance{1,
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
  Run run(definition, instance, now, ids);
  if (auto started = run.start(); !started) return std::unexpected(std::move(started).error());
  return instance;
}

}  // namespace corvane_engine
