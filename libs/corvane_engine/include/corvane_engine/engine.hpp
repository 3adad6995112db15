#pragma once
// The workflow engine: starts an instance of a loaded definition and drives it
// from step to step until it waits for something outside the program (a
// manual task, an approval, a timer) or ends (completed or failed). Every
// status change appends a hash-chained transition record. Adapter actions are
// only queued.

#include <expected>
#include <string>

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

}  // namespace corvane_engine
