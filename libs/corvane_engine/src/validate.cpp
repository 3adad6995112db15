/*
 * Checks a workflow template before it runs and returns only the first fault found. An empty step
 * list fails at once. Otherwise faults are tried in a fixed order: a step's bad value or a
 * repeated id, then an edge naming an unknown step, then a start-step count other than one, then a
 * cycle. The graph faults come from find_graph_faults over a StepGraph, which the one-argument
 * validate builds itself and the two-argument form takes from the caller. step_value_fault is
 * shared with lint, which reports the same value faults.
 */
#include "corvane_engine/validate.hpp"

#include <cstdint>

#include "corvane_engine/graph_faults.hpp"

namespace corvane_engine {
namespace {

using corvane_contracts::StepDefinition;
using corvane_contracts::WorkflowTemplate;

// Wraps the message as a definition_invalid error, so each check can return it directly as the
// failed result.
std::unexpected<EngineError> invalid(std::string text) {
  return std::unexpected(EngineError::definition_invalid(std::move(text)));
}

// Per-step checks, as if each step were checked in full before the next: a
// step's values before whether its id repeats.
std::expected<void, EngineError> check_steps(const WorkflowTemplate& t, const GraphFaults& faults) {
  // With a repeated id, only the steps before the first listed duplicate have their values
  // checked. For example, with front() == 3, steps 0, 1 and 2 are checked, and a bad timer at step
  // 3 gives way to the duplicate-id error.
  const std::size_t scan_end =
      faults.duplicate_steps.empty() ? t.steps.size() : faults.duplicate_steps.front();
  for (std::size_t i = 0; i < scan_end; ++i) {
    if (auto fault = step_value_fault(t.steps[i])) return invalid(std::move(*fault));
  }
  if (!faults.duplicate_steps.empty()) {
    return invalid("duplicate step id " +
                   t.steps[faults.duplicate_steps.front()].step_id.to_string());
  }
  return {};
}

}  // namespace

// Only Approval and Timer kinds carry a checked value, and a step holds one kind, so at most one
// message comes back.
std::optional<std::string> step_value_fault(const StepDefinition& step) {
  if (const auto* approval = std::get_if<corvane_contracts::Approval>(&step.kind)) {
    // A zero expiry fails as well as a negative one.
    if (approval->expires_in_seconds <= 0) return "approval expiry must be positive";
  }
  if (const auto* timer = std::get_if<corvane_contracts::Timer>(&step.kind)) {
    if (timer->duration_seconds <= 0) return "timer must be positive";
  }
  return std::nullopt;
}

std::expected<void, EngineError> validate(const WorkflowTemplate& t) {
  // Builds the graph once, then shares the graph-taking path.
  return validate(t, StepGraph(t));
}

std::expected<void, EngineError> validate(const WorkflowTemplate& t, const StepGraph& graph) {
  // Tested before the graph faults, so an empty template reports "no steps" and not a start-step
  // count of zero.
  if (t.steps.empty()) return invalid("no steps");
  const GraphFaults faults = find_graph_faults(graph);
  // Value and id faults come before edge faults, so a template with both reports its step fault.
  if (auto checked = check_steps(t, faults); !checked) return checked;
  if (!faults.dangling_edges.empty()) {
    const corvane_contracts::StepEdge& edge = t.edges[faults.dangling_edges.front()];
    return invalid("edge references unknown step " + edge.from.to_string() + " -> " +
                   edge.to.to_string());
  }
  // Catches both no start step and several start steps, and reports the count found.
  if (faults.start_steps.size() != 1) {
    return invalid("expected exactly one start step, found " +
                   std::to_string(faults.start_steps.size()));
  }
  if (!faults.cycles.empty()) {
    return invalid("step graph contains a cycle (no loop primitive in this release)");
  }
  return {};
}

}  // namespace corvane_engine
