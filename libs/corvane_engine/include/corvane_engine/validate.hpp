#pragma once
// Template validation: the graph rules the JSON form cannot express.

#include <expected>
#include <optional>
#include <string>

#include "corvane_contracts/workflow_template.hpp"
#include "corvane_engine/engine_error.hpp"
#include "corvane_engine/step_graph.hpp"

namespace corvane_engine {

// Checks, in this order, stopping at the first failure: at least one step;
// per step in template order, a fresh id and a positive approval expiry or
// timer duration; edges that join known steps; exactly one step without
// incoming edges; no cycle. Failures are DefinitionInvalid. The graph's
// faults are those find_graph_faults() lists. O(n log n) in the number of
// steps and linear in the number of edges, whatever the step ids.
[[nodiscard]] std::expected<void, EngineError> validate(
    const corvane_contracts::WorkflowTemplate& workflow_template);

// The same, over a step graph the caller has built already: the graph of a
// large template costs as much to build as reading the template's edges, so
// each command builds it once.
// REQUIRES: `graph` was built from `workflow_template`.
[[nodiscard]] std::expected<void, EngineError> validate(
    const corvane_contracts::WorkflowTemplate& workflow_template, const StepGraph& graph);

// The fault validate finds in a step's own values, as it words it: an
// approval expiry or a timer duration that is not positive. Nothing when the
// step has none.
[[nodiscard]] std::optional<std::string> step_value_fault(
    const corvane_contracts::StepDefinition& step);

}  // namespace corvane_engine
