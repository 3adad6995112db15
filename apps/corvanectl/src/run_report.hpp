#pragma once
// The human-readable report of a run: the instance's status, its transitions
// with the provenance of every policy decision, the chain check, and the
// approvals, queued actions and tasks it holds.

#include <expected>
#include <string>

#include "command.hpp"
#include "corvane_contracts/instance.hpp"

namespace corvanectl {

// The report's lines, each ending with a line break. `chain` is what
// verify_transition_chain answered for the instance's transitions. Texts that
// come from a template (titles, reasons, approval types) are shown as they
// are, control characters escaped, so no name can forge a line.
std::string run_report(const corvane_contracts::WorkflowInstance& instance, bool chain);

// Prints the instance as `run` does: its JSON form, or `heading` (the policy
// and mode lines) and the report. InstanceFailed when the instance failed.
[[nodiscard]] CommandResult print_instance(
    const Context& context, const corvane_contracts::WorkflowInstance& instance,
    const std::string& heading);

// The outcome of a command whose change is already saved, given the result of
// printing its report: a report that could not be written is
// Outcome::ChangeSavedReportFailed, not an error.
[[nodiscard]] CommandResult report_saved_change(CommandResult printed);

}  // namespace corvanectl
