#pragma once
// Template validation: the graph rules the JSON form cannot express.

#include <expected>
#include <optional>
#include <string>

#include "corvane_contracts/workflow_template.hpp"
#include "corvane_engine/engine_error.hpp"
#include "tessil_contracts/uuid_hash.hpp"

namespace corvane_engine {

// Checks, in this order, stopping at the first failure: at least one step;
// per step in template order, a fresh id and a positive approval expiry or
// timer duration; edges that join known steps; exactly one step without
// incoming edges; no cycle. Failures are DefinitionInvalid.
// Runs in O(n log n) in the number of steps and edges, whatever the step ids,
// as long as `hash_key` is secret: it keys the index of step ids (see
// tessil_contracts/uuid_hash.hpp).
[[nodiscard]] std::expected<void, EngineError> validate(
    const corvane_contracts::WorkflowTemplate& workflow_template,
    const tessil_contracts::UuidHashKey& hash_key);

// The fault validate finds in a step's own values, as it words it: an
// approval expiry or a timer duration that is not positive. Nothing when the
// step has none.
[[nodiscard]] std::optional<std::string> step_value_fault(
    const corvane_contracts::StepDefinition& step);

}  // namespace corvane_engine
