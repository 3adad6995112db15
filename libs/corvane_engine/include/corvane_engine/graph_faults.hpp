#pragma once
// Every fault of a template's step graph, each with where it lies. This is
// the one walk of the graph rules: validation reports the first fault in its
// order and stops, lint shows a template's author all of them.

#include <cstdint>
#include <vector>

#include "corvane_engine/step_graph.hpp"

namespace corvane_engine {

// Steps and edges by their positions in the template. A template is sound
// when every list is empty but `start_steps`, which holds exactly one step.
struct GraphFaults {
  // Steps whose id an earlier step already has; they take no part in the rest.
  std::vector<std::uint32_t> duplicate_steps;
  // Edges with an end that names no step; they take no part in the rest.
  std::vector<std::uint32_t> dangling_edges;
  // Every step no edge leads to, in template order.
  std::vector<std::uint32_t> start_steps;
  // Steps no path from a start step reaches, in template order: those on a
  // cycle or behind one. Empty when there is no start step.
  std::vector<std::uint32_t> unreachable_steps;
  // Cycles, each as its steps in the order its edges join them, beginning at
  // its step that comes first in the template. Each group of steps that
  // cycles, with what only it leads to, gives one.
  std::vector<std::vector<std::uint32_t>> cycles;
};

// The faults of the template `graph` was built from. Linear in the number of
// steps and edges.
[[nodiscard]] GraphFaults find_graph_faults(const StepGraph& graph);

}  // namespace corvane_engine
