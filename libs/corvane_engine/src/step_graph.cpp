#include "step_graph.hpp"

#include <algorithm>
#include <bit>
#include <functional>

#include "json/huge_pages.hpp"

namespace corvane_engine {

using corvane_contracts::StepId;
using corvane_contracts::WorkflowTemplate;

StepGraph::StepGraph(const WorkflowTemplate& t) {
  const std::size_t step_count = t.steps.size();
  // The tables of a large template are filled once, front to back or at
  // random: on huge pages that costs far fewer page faults.
  slots_ = json::filled_vector(std::bit_ceil(std::max<std::size_t>(2 * step_count, 2)),
                               Slot{StepId(), kNone});
  first_of_ = json::filled_vector<std::uint32_t>(step_count, 0);
  const std::size_t mask = slots_.size() - 1;
  for (std::uint32_t i = 0; i < step_count; ++i) {
    const StepId& id = t.steps[i].step_id;
    std::size_t s = std::hash<StepId>{}(id) & mask;
    while (slots_[s].position != kNone && slots_[s].id != id) s = (s + 1) & mask;
    if (slots_[s].position == kNone) {
      slots_[s] = Slot{id, i};
    } else if (!first_duplicate_) {
      first_duplicate_ = i;
    }
    first_of_[i] = slots_[s].position;
  }

  // Counting sort of the edges by source keeps template order within a group.
  const std::size_t edge_count = t.edges.size();
  targets_ = json::filled_vector<std::uint32_t>(edge_count, kNone);
  incoming_ = json::filled_vector<std::uint32_t>(step_count, 0);
  out_start_ = json::filled_vector<std::uint32_t>(step_count + 1, 0);
  std::vector<std::uint32_t> sources = json::filled_vector(edge_count, kNone);
  for (std::uint32_t e = 0; e < edge_count; ++e) {
    const auto from = find(t.edges[e].from);
    const auto to = find(t.edges[e].to);
    if ((!from || !to) && !first_dangling_edge_) first_dangling_edge_ = e;
    targets_[e] = to.value_or(kNone);
    if (to) ++incoming_[*to];
    if (from) {
      sources[e] = *from;
      ++out_start_[*from + 1];
    }
  }
  for (std::size_t s = 0; s < step_count; ++s) out_start_[s + 1] += out_start_[s];
  outgoing_ = json::filled_vector<std::uint32_t>(out_start_[step_count], 0);
  std::vector<std::uint32_t> fill(out_start_.begin(), out_start_.end() - 1);
  for (std::uint32_t e = 0; e < edge_count; ++e) {
    if (sources[e] != kNone) outgoing_[fill[sources[e]]++] = e;
  }
}

std::optional<std::uint32_t> StepGraph::find(const StepId& id) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t s = std::hash<StepId>{}(id) & mask;; s = (s + 1) & mask) {
    if (slots_[s].position == kNone) return std::nullopt;
    if (slots_[s].id == id) return slots_[s].position;
  }
}

std::optional<std::uint32_t> StepGraph::start_step() const {
  for (std::uint32_t i = 0; i < first_of_.size(); ++i) {
    if (!has_incoming(i)) return i;
  }
  return std::nullopt;
}

}  // namespace corvane_engine
