#include "corvane_engine/step_graph.hpp"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <tuple>

namespace corvane_engine {

using corvane_contracts::StepId;
using corvane_contracts::WorkflowTemplate;

StepGraph::StepGraph(const WorkflowTemplate& t) {
  // Ids sorted and searched by halves: no order of ids a template can choose
  // makes that slower, where a table hashed by a function the template's
  // author can compute fills one bucket.
  const std::size_t step_count = t.steps.size();
  index_.reserve(step_count);
  for (std::uint32_t i = 0; i < step_count; ++i) {
    index_.push_back(Entry{key_of(t.steps[i].step_id), i});
  }
  std::ranges::sort(index_, [](const Entry& a, const Entry& b) {
    return std::tie(a.key, a.position) < std::tie(b.key, b.position);
  });
  first_of_.assign(step_count, 0);
  for (std::size_t run = 0; run < step_count;) {
    const std::uint32_t first = index_[run].position;
    std::size_t next = run;
    for (; next < step_count && index_[next].key == index_[run].key; ++next) {
      first_of_[index_[next].position] = first;
      if (next != run) duplicates_.push_back(index_[next].position);
    }
    run = next;
  }
  std::ranges::sort(duplicates_);

  // Counting sort of the edges by source keeps template order within a group.
  const std::size_t edge_count = t.edges.size();
  targets_.assign(edge_count, kNone);
  incoming_.assign(step_count, 0);
  out_start_.assign(step_count + 1, 0);
  std::vector<std::uint32_t> sources(edge_count, kNone);
  // Templates mostly list their edges in step order: from one step to the
  // next, out of one step to many, or into one step from many. Trying the
  // steps beside the last edge's ends first costs a comparison or two, where a
  // search of an index larger than the caches misses on nearly every halving.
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
    if (!from || !to) dangling_.push_back(e);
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

StepGraph::Key StepGraph::key_of(const StepId& id) {
  Key key{};
  std::memcpy(&key.high, id.uuid().bytes().data(), sizeof key.high);
  std::memcpy(&key.low, id.uuid().bytes().data() + sizeof key.high, sizeof key.low);
  return key;
}

std::optional<std::uint32_t> StepGraph::find(const StepId& id) const {
  const Key key = key_of(id);
  // The first entry of an id holds its first step.
  const auto entry = std::ranges::lower_bound(index_, key, {}, &Entry::key);
  if (entry == index_.end() || entry->key != key) return std::nullopt;
  return entry->position;
}

std::optional<std::uint32_t> StepGraph::start_step() const {
  for (std::uint32_t i = 0; i < first_of_.size(); ++i) {
    if (!has_incoming(i)) return i;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> branch_edge(const WorkflowTemplate& t,
                                         std::span<const std::uint32_t> outgoing,
                                         std::optional<std::string_view> fact_value) {
  if (fact_value) {
    for (const std::uint32_t edge : outgoing) {
      if (t.edges[edge].when == *fact_value) return edge;
    }
  }
  for (const std::uint32_t edge : outgoing) {
    if (!t.edges[edge].when) return edge;
  }
  return std::nullopt;
}

}  // namespace corvane_engine
