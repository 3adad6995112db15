#pragma once
// Every fault of a template's step graph at once, each with where it lies:
// for tools that show a template's author all of them, where validation stops
// at the first and words it for an operator.

#include <cstdint>
#include <optional>
#include <vector>

#include "corvane_contracts/workflow_template.hpp"
#include "tessil_contracts/uuid_hash.hpp"

namespace corvane_engine {

// Steps and edges by their positions in the template.
struct GraphFaults {
  // Steps whose id an earlier step already has; they take no part in the rest.
  std::vector<std::uint32_t> duplicate_steps;
  // Edges with an end that names no step.
  std::vector<std::uint32_t> dangling_edges;
  // The first step that no edge leads to, if any.
  std::optional<std::uint32_t> start_step;
  // Steps no path from the start step reaches, in template order; empty when
  // there is no start step.
  std::vector<std::uint32_t> unreachable_steps;
  // Cycles, each as its steps in the order its edges join them, beginning at
  // its step that comes first in the template. Each group of steps that
  // cycles, with what only it leads to, gives one.
  std::vector<std::vector<std::uint32_t>> cycles;
};

// Linear in the number of steps and edges, like validate, and under the same
// condition on `hash_key`.
GraphFaults find_graph_faults(const corvane_contracts::WorkflowTemplate& workflow_template,
                              const tessil_contracts::UuidHashKey& hash_key);

}  // namespace corvane_engine
