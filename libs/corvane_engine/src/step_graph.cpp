#include "step_graph.hpp"

#include <algorithm>
#include <bit>
#include <initializer_list>

namespace corvane_engine {

using corvane_contracts::StepId;
using corvane_contracts::WorkflowTemplate;

StepGraph::StepGraph(const WorkflowTemplate& t, const tessil_contracts::UuidHashKey& hash_key)
    : steps_(t.steps), hash_key_(hash_key) {
  const std::size_t step_count = t.steps.size();
  slots_.assign(std::bit_ceil(std::max<std::size_t>(2 * step_count, 2)), Slot{0, kNone});
  first_of_.assign(step_count, 0);
  for (std::uint32_t i = 0; i < step_count; ++i) {
    const auto [s, tag] = slot_for(t.steps[i].step_id);
    if (slots_[s].position == kNone) {
      slots_[s] = Slot{tag, i};
    } else if (!first_duplicate_) {
      first_duplicate_ = i;
    }
    first_of_[i] = slots_[s].position;
  }

  // Counting sort of the edges by source keeps template order within a group.
  const std::size_t edge_count = t.edges.size();
  targets_.assign(edge_count, kNone);
  incoming_.assign(step_count, 0);
  out_start_.assign(step_count + 1, 0);
  std::vector<std::uint32_t> sources(edge_count, kNone);
  // Templates mostly list their edges in step order: from one step to the
  // next, out of one step to many, or into one step from many. Trying the
  // steps beside the last edge's ends first costs a comparison or two, where a
  // probe of an index larger than the caches misses on nearly every edge.
  const auto locate = [&](const StepId& id, std::initializer_list<std::uint32_t> near) {
    for (const std::uint32_t guess : near) {
      if (guess < step_count && t.steps[guess].step_id == id) {
        return std::optional(first_of_[guess]);
      }
    }
    return find(id);
  };
  std::uint32_t last_from = 0;
  std::uint32_t last_to = 0;
  for (std::uint32_t e = 0; e < edge_count; ++e) {
    const auto from = locate(t.edges[e].from, {last_to, last_from, last_from + 1});
    const auto to = locate(t.edges[e].to, {last_to + 1, from ? *from + 1 : kNone, last_to});
    if (from) last_from = *from;
    if (to) last_to = *to;
    if ((!from || !to) && !first_dangling_edge_) first_dangling_edge_ = e;
    targets_[e] = to.value_or(kNone);
    if (to) ++incoming_[*to];
    if (from) {
      sources[e] = *from;
      ++out_start_[*from + 1];
    }
  }
  for (std::size_t s = 0; s < step_count; ++s) out_start_[s + 1] += out_start_[s];
  outgoing_.assign(out_start_[step_count], 0);
  std::vector<std::uint32_t> fill(out_start_.begin(), out_start_.end() - 1);
  for (std::uint32_t e = 0; e < edge_count; ++e) {
    if (sources[e] != kNone) outgoing_[fill[sources[e]]++] = e;
  }
}

std::pair<std::size_t, std::uint32_t> StepGraph::slot_for(const StepId& id) const {
  const std::uint64_t hash = tessil_contracts::keyed_hash(id.uuid(), hash_key_);
  const auto tag = static_cast<std::uint32_t>(hash >> 32);
  const std::size_t mask = slots_.size() - 1;
  std::size_t s = hash & mask;
  while (slots_[s].position != kNone &&
         (slots_[s].tag != tag || steps_[slots_[s].position].step_id != id)) {
    s = (s + 1) & mask;
  }
  return {s, tag};
}

std::optional<std::uint32_t> StepGraph::find(const StepId& id) const {
  const std::uint32_t position = slots_[slot_for(id).first].position;
  if (position == kNone) return std::nullopt;
  return position;
}

std::optional<std::uint32_t> StepGraph::start_step() const {
  for (std::uint32_t i = 0; i < first_of_.size(); ++i) {
    if (!has_incoming(i)) return i;
  }
  return std::nullopt;
}

}  // namespace corvane_engine
