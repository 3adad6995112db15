/*
 * Renders a workflow instance for run. The output is either its JSON form, streamed out in pieces,
 * or a text report built by run_report. That report holds the status line, the transitions with
 * their policy provenance, the chain check result, and the approvals, actions and tasks.
 * print_instance chooses the form from the context and maps a failed instance to
 * Outcome::InstanceFailed. report_saved_change adjusts that result for commands that have already
 * saved a change.
 */
#include "run_report.hpp"

#include "json/quoted.hpp"
#include "json/writer.hpp"
#include "output.hpp"
#include "tessil_error/try.hpp"

namespace corvanectl {
namespace {

using corvane_contracts::kInstanceStatusNames;
using json::escape_for_display;

std::string json_name(corvane_contracts::InstanceStatus status) {
  return std::string(kInstanceStatusNames.json_name(status));
}

// "[\"a\", \"b\"]": the ids of the rules that decided, quoted.
std::string matched_rules(const tessil_policy::PolicyDecision& decision) {
  std::string out = "[";
  // An empty list gives "[]"; the separator goes before every id but the first.
  for (std::size_t i = 0; i < decision.matched_rules.size(); ++i) {
    if (i > 0) out += ", ";
    out += json::quoted(decision.matched_rules[i].rule_id);
  }
  return out + "]";
}

void add_transitions(std::string& out, const corvane_contracts::WorkflowInstance& instance) {
  out += "transitions:\n";
  for (const corvane_contracts::TransitionRecord& record : instance.transitions) {
    out += "  " + std::to_string(record.sequence) + " " + json_name(record.from) + " -> " +
           json_name(record.to) + ": " + escape_for_display(record.reason) + "\n";
    // Only transitions that carry a policy decision get the indented provenance line under them.
    if (const auto& decision = record.policy_decision) {
      out += "      policy provenance: decision " + decision->decision_id.to_string() +
             " from ruleset " + decision->policy_id.to_string() + " v" +
             std::to_string(decision->policy_version) + ", matched " + matched_rules(*decision) +
             "\n";
    }
  }
}

void add_records(std::string& out, const corvane_contracts::WorkflowInstance& instance) {
  out += "approvals: " + std::to_string(instance.approvals.size()) + "\n";
  for (const auto& approval : instance.approvals) {
    out += "  " + approval.approval_id.to_string() + " [" +
           std::string(corvane_contracts::kApprovalDecisionNames.json_name(approval.decision)) +
           "] " + escape_for_display(approval.approval_type) + "\n";
  }
  out += "adapter actions queued: " + std::to_string(instance.actions.size()) + "\n";
  for (const auto& action : instance.actions) {
    // The action payload is written as compact JSON and then escaped, so it stays on a single
    // line.
    out += "  " + action.action_id.to_string() + " [" +
           std::string(corvane_contracts::kActionStatusNames.json_name(action.status)) + "] " +
           escape_for_display(json::write_compact(corvane_contracts::to_json(action.action))) +
           "\n";
  }
  out += "open tasks: " + std::to_string(instance.tasks.size()) + "\n";
  for (const auto& task : instance.tasks) {
    out += "  " + task.task_id.to_string() + " [" +
           std::string(corvane_contracts::kTaskStatusNames.json_name(task.status)) + "] " +
           escape_for_display(task.title) + "\n";
  }
}

}  // namespace

std::string run_report(const corvane_contracts::WorkflowInstance& instance, bool chain) {
  std::string out = "instance " + instance.instance_id.to_string() + " \u2014 status: " +
                    json_name(instance.status) + "\n";
  add_transitions(out, instance);
  out += "audit chain verified: " + std::string(chain ? "true" : "false") + "\n";
  add_records(out, instance);
  return out;
}

CommandResult print_instance(const Context& context,
                                               const corvane_contracts::WorkflowInstance& instance,
                                               const std::string& heading) {
  // Only a Failed status changes the outcome; every other status counts as Done.
  const Outcome outcome = instance.status == corvane_contracts::InstanceStatus::Failed
                              ? Outcome::InstanceFailed
                              : Outcome::Done;
  if (context.json) {
    // A long run's report runs to hundreds of megabytes: it goes out in
    // pieces rather than being held whole.
    PiecewiseOutput output;
    std::string text;
    // Pieces are handed to output.drain as they are produced, and whatever is left in text is
    // passed to finish.
    corvane_contracts::append_json(instance, text,
                                   [&output](std::string& piece) { output.drain(piece); });
    TRY(output.finish(text));
    return outcome;
  }
  // The heading is used only in the text form, and the transition chain is verified only for it.
  const std::string human_text =
      heading + run_report(instance, corvane_contracts::verify_transition_chain(instance.transitions));
  TRY(emit(false, {}, human_text));
  return outcome;
}

CommandResult report_saved_change(CommandResult printed) {
  // A failed print no longer fails the command, since the change is already on disk; a successful
  // print is passed through unchanged.
  if (!printed) return Outcome::ChangeSavedReportFailed;
  return printed;
}

}  // namespace corvanectl
