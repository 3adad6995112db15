#pragma once
// Simulation: a dry walk of a template's step graph from its start step,
// reporting what a run would touch. Nothing is executed: no instance, no
// records, no policy decisions.

#include <cstdint>
#include <expected>
#include <vector>

#include "corvane_contracts/workflow_template.hpp"
#include "corvane_engine/engine_error.hpp"

namespace corvane_engine {

class WorkflowDefinition;

struct SimulationReport {
  // Every step reached from the start step, once each, in visiting order.
  std::vector<corvane_contracts::StepId> steps;
  // Visited adapter_action and notification steps.
  std::uint64_t would_queue_actions = 0;
  // Visited approval steps, plus visited steps of any other kind of high risk.
  std::uint64_t approval_gates = 0;

  friend bool operator==(const SimulationReport&, const SimulationReport&) = default;
};

// The first step, in template order, that no edge leads to. Internal "no
// start step" when every step has an incoming edge or there are no steps.
[[nodiscard]] std::expected<corvane_contracts::StepId, EngineError> find_start_step(
    const corvane_contracts::WorkflowTemplate& workflow_template);

// Walks depth first from the start step, following every outgoing edge
// whatever its condition; a step's successors are taken in reverse edge
// order, so the target of its last edge is visited first. Fails with the
// start step's error, or Internal "step {id} not in template" for an edge
// into an unknown step. Linear in steps and edges, after the step index
// (see StepGraph).
// REQUIRES (for a meaningful report): the template passed validate().
[[nodiscard]] std::expected<SimulationReport, EngineError> simulate(
    const corvane_contracts::WorkflowTemplate& workflow_template);

// The same walk over a loaded definition's template, with the step graph it
// already holds.
[[nodiscard]] std::expected<SimulationReport, EngineError> simulate(
    const WorkflowDefinition& definition);

}  // namespace corvane_engine
