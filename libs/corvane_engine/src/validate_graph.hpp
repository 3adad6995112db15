#pragma once
// Validation over a step graph the caller has built already: the graph of a
// large template costs as much to build as reading the template's edges, so
// each command builds it once.

#include <expected>

#include "corvane_contracts/workflow_template.hpp"
#include "corvane_engine/engine_error.hpp"
#include "step_graph.hpp"

namespace corvane_engine {

// As validate(workflow_template). REQUIRES: `graph` was built from it.
[[nodiscard]] std::expected<void, EngineError> validate(
    const corvane_contracts::WorkflowTemplate& workflow_template, const StepGraph& graph);

}  // namespace corvane_engine
