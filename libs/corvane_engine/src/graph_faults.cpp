#include "corvane_engine/graph_faults.hpp"

#include <algorithm>

#include "step_graph.hpp"

namespace corvane_engine {
namespace {

constexpr std::uint32_t kNone = UINT32_MAX;

// Steps by position, with edges between known steps only: duplicates left out,
// and edges from or to no step dropped.
struct Links {
  std::vector<bool> duplicate;
  // Per step: the steps its edges lead to, in edge order.
  std::vector<std::vector<std::uint32_t>> next;
};

Links links_of(const corvane_contracts::WorkflowTemplate& t, const StepGraph& graph,
               GraphFaults& faults) {
  const auto step_count = static_cast<std::uint32_t>(t.steps.size());
  Links links{std::vector<bool>(step_count), std::vector<std::vector<std::uint32_t>>(step_count)};
  for (std::uint32_t s = 0; s < step_count; ++s) {
    if (graph.find(t.steps[s].step_id) != s) {
      links.duplicate[s] = true;
      faults.duplicate_steps.push_back(s);
    }
  }
  for (std::uint32_t e = 0; e < t.edges.size(); ++e) {
    const auto from = graph.find(t.edges[e].from);
    const auto to = graph.target(e);
    if (!from || !to) {
      faults.dangling_edges.push_back(e);
      continue;
    }
    links.next[*from].push_back(*to);
  }
  return links;
}

// Marks in `seen` every step reachable from those in `stack`, themselves included.
void mark_reachable(const Links& links, std::vector<std::uint32_t> stack, std::vector<bool>& seen) {
  while (!stack.empty()) {
    const std::uint32_t step = stack.back();
    stack.pop_back();
    if (seen[step]) continue;
    seen[step] = true;
    for (const std::uint32_t next : links.next[step]) {
      if (!seen[next]) stack.push_back(next);
    }
  }
}

// The steps Kahn's algorithm cannot take: those on a cycle and those only a
// cycle leads to.
std::vector<bool> cyclic_rest(const Links& links) {
  const std::size_t step_count = links.next.size();
  std::vector<std::uint32_t> in_degree(step_count);
  for (const auto& next : links.next) {
    for (const std::uint32_t to : next) ++in_degree[to];
  }
  std::vector<std::uint32_t> queue;
  for (std::uint32_t s = 0; s < step_count; ++s) {
    if (!links.duplicate[s] && in_degree[s] == 0) queue.push_back(s);
  }
  std::vector<bool> rest(step_count);
  for (std::uint32_t s = 0; s < step_count; ++s) rest[s] = !links.duplicate[s];
  for (std::size_t i = 0; i < queue.size(); ++i) {
    rest[queue[i]] = false;
    for (const std::uint32_t to : links.next[queue[i]]) {
      if (--in_degree[to] == 0) queue.push_back(to);
    }
  }
  return rest;
}

// One cycle per group of cycling steps. Every step of the rest has an edge
// from another step of the rest, so walking such edges backwards from any of
// them must come back to a step already passed: that loop is a cycle. What
// the cycle leads to is then explained, and the next walk starts from a step
// that is not.
std::vector<std::vector<std::uint32_t>> find_cycles(const Links& links) {
  const std::vector<bool> rest = cyclic_rest(links);
  const std::size_t step_count = links.next.size();
  std::vector<std::uint32_t> previous(step_count, kNone);
  for (std::uint32_t s = 0; s < step_count; ++s) {
    if (!rest[s]) continue;
    for (const std::uint32_t to : links.next[s]) {
      if (rest[to] && previous[to] == kNone) previous[to] = s;
    }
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
    mark_reachable(links, cycle, explained);
    cycles.push_back(std::move(cycle));
  }
  return cycles;
}

}  // namespace

GraphFaults find_graph_faults(const corvane_contracts::WorkflowTemplate& workflow_template,
                              const tessil_contracts::UuidHashKey& hash_key) {
  const StepGraph graph(workflow_template, hash_key);
  GraphFaults faults;
  const Links links = links_of(workflow_template, graph, faults);
  faults.start_step = graph.start_step();
  if (faults.start_step) {
    std::vector<bool> reached(links.next.size());
    mark_reachable(links, {*faults.start_step}, reached);
    for (std::uint32_t s = 0; s < reached.size(); ++s) {
      if (!reached[s] && !links.duplicate[s]) faults.unreachable_steps.push_back(s);
    }
  }
  faults.cycles = find_cycles(links);
  return faults;
}

}  // namespace corvane_engine
