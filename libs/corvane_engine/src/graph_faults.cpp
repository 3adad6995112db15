#include "corvane_engine/graph_faults.hpp"

#include <algorithm>

namespace corvane_engine {
namespace {

constexpr std::uint32_t kNone = UINT32_MAX;

// The steps an edge from `step` leads to, skipping edges into no step.
template <typename Visit>
void for_each_next(const StepGraph& graph, std::uint32_t step, Visit visit) {
  for (const std::uint32_t edge : graph.outgoing(step)) {
    if (const auto to = graph.target(edge)) visit(*to);
  }
}

// Marks in `seen` every step reachable from those in `stack`, themselves included.
void mark_reachable(const StepGraph& graph, std::vector<std::uint32_t> stack,
                    std::vector<bool>& seen) {
  while (!stack.empty()) {
    const std::uint32_t step = stack.back();
    stack.pop_back();
    if (seen[step]) continue;
    seen[step] = true;
    for_each_next(graph, step, [&](std::uint32_t next) {
      if (!seen[next]) stack.push_back(next);
    });
  }
}

// One cycle per group of cycling steps in `rest`, the steps Kahn's algorithm
// could not take. Every step of the rest has an edge from another step of the
// rest, so walking such edges backwards from any of them must come back to a
// step already passed: that loop is a cycle. What the cycle leads to is then
// explained, and the next walk starts from a step that is not.
std::vector<std::vector<std::uint32_t>> find_cycles(const StepGraph& graph,
                                                    const std::vector<bool>& rest) {
  const std::size_t step_count = rest.size();
  std::vector<std::uint32_t> previous(step_count, kNone);
  for (std::uint32_t s = 0; s < step_count; ++s) {
    if (!rest[s]) continue;
    for_each_next(graph, s, [&](std::uint32_t to) {
      if (rest[to] && previous[to] == kNone) previous[to] = s;
    });
  }
  std::vector<std::vector<std::uint32_t>> cycles;
  std::vector<bool> explained(step_count);
  std::vector<std::uint32_t> place_on_walk(step_count, kNone);
  for (std::uint32_t s = 0; s < step_count; ++s) {
    if (!rest[s] || explained[s]) continue;
    std::vector<std::uint32_t> walk;
    std::uint32_t step = s;
    while (place_on_walk[step] == kNone) {
      place_on_walk[step] = static_cast<std::uint32_t>(walk.size());
      walk.push_back(step);
      step = previous[step];
    }
    // Walked backwards, so the loop's edges run from the walk's end to `step`.
    std::vector<std::uint32_t> cycle(walk.rbegin(), walk.rend() - place_on_walk[step]);
    std::ranges::rotate(cycle, std::ranges::min_element(cycle));
    for (const std::uint32_t walked : walk) place_on_walk[walked] = kNone;
    mark_reachable(graph, cycle, explained);
    cycles.push_back(std::move(cycle));
  }
  return cycles;
}

}  // namespace

GraphFaults find_graph_faults(const StepGraph& graph) {
  GraphFaults faults;
  faults.duplicate_steps.assign(graph.duplicate_steps().begin(), graph.duplicate_steps().end());
  faults.dangling_edges.assign(graph.dangling_edges().begin(), graph.dangling_edges().end());

  // Kahn's algorithm over the edges that join two steps, from every step
  // none of them leads to. An edge from no step still counts in the graph's
  // incoming edges, so it is taken off here.
  const std::size_t step_count = graph.step_count();
  std::vector<std::uint32_t> in_degree(step_count);
  for (std::uint32_t s = 0; s < step_count; ++s) in_degree[s] = graph.incoming_count(s);
  for (const std::uint32_t edge : faults.dangling_edges) {
    if (const auto to = graph.target(edge)) --in_degree[*to];
  }
  std::vector<std::uint32_t> taken;
  taken.reserve(step_count);
  for (std::uint32_t s = 0; s < step_count; ++s) {
    if (in_degree[s] == 0 && !graph.is_duplicate(s)) taken.push_back(s);
  }
  faults.start_steps = taken;
  for (std::size_t next = 0; next < taken.size(); ++next) {
    for_each_next(graph, taken[next], [&](std::uint32_t to) {
      if (--in_degree[to] == 0) taken.push_back(to);
    });
  }
  if (taken.size() + faults.duplicate_steps.size() == step_count) return faults;

  // What Kahn's algorithm could not take lies on a cycle or behind one.
  std::vector<bool> rest(step_count);
  for (std::uint32_t s = 0; s < step_count; ++s) {
    rest[s] = in_degree[s] != 0 && !graph.is_duplicate(s);
  }
  if (!faults.start_steps.empty()) {
    std::vector<bool> reached(step_count);
    mark_reachable(graph, faults.start_steps, reached);
    for (std::uint32_t s = 0; s < step_count; ++s) {
      if (rest[s] && !reached[s]) faults.unreachable_steps.push_back(s);
    }
  }
  faults.cycles = find_cycles(graph, rest);
  return faults;
}

}  // namespace corvane_engine
