#pragma once
// A template's steps indexed by id and its edges grouped by source, built once
// (the ids sorted, then one pass over the edges), so that validation,
// simulation, the engine and lint find a step or its outgoing edges without
// walking the template.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "corvane_contracts/workflow_template.hpp"

namespace corvane_engine {

class StepGraph {
 public:
  // O(n log n) in the number of steps, whatever ids the template chooses, and
  // linear in the number of edges.
  // REQUIRES: `workflow_template` outlives the graph. Fewer than 2^32 - 1
  // steps and edges.
  explicit StepGraph(const corvane_contracts::WorkflowTemplate& workflow_template);

  std::size_t step_count() const { return first_of_.size(); }

  // Template position of the first step with this id.
  std::optional<std::uint32_t> find(const corvane_contracts::StepId& id) const;

  // The steps whose id an earlier step already has, in template order.
  std::span<const std::uint32_t> duplicate_steps() const { return duplicates_; }
  bool is_duplicate(std::uint32_t position) const { return first_of_[position] != position; }

  // The edges whose `from` or `to` no step has, in template order.
  std::span<const std::uint32_t> dangling_edges() const { return dangling_; }

  // The edges leaving the step at `position`, as edge positions in template
  // order. A step that shares its id with an earlier one has none: edges
  // belong to the first step with their `from`.
  std::span<const std::uint32_t> outgoing(std::uint32_t position) const {
    return std::span(outgoing_).subspan(out_start_[position],
                                        out_start_[position + 1] - out_start_[position]);
  }

  // Position of the step an edge leads to: the first step with its `to`, or
  // none when no step has that id.
  std::optional<std::uint32_t> target(std::uint32_t edge) const {
    if (targets_[edge] == kNone) return std::nullopt;
    return targets_[edge];
  }

  // Whether some edge leads to a step with this step's id.
  bool has_incoming(std::uint32_t position) const { return incoming_[first_of_[position]] != 0; }

  // The first step, in template order, that no edge leads to.
  std::optional<std::uint32_t> start_step() const;

  // Number of edges leading to the step at `position` (to the first step of its id).
  std::uint32_t incoming_count(std::uint32_t position) const { return incoming_[position]; }

 private:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  // A step id as two words, compared as numbers: the index needs an order of
  // ids, not the order of their bytes.
  struct Key {
    std::uint64_t high;
    std::uint64_t low;
    friend auto operator<=>(const Key&, const Key&) = default;
  };
  struct Entry {
    Key key;
    std::uint32_t position;
  };
  static Key key_of(const corvane_contracts::StepId& id);

  std::vector<Entry> index_;               // every step, by id and then by position
  std::vector<std::uint32_t> first_of_;    // per step: position of the first step with its id
  std::vector<std::uint32_t> duplicates_;  // steps whose id an earlier step has
  std::vector<std::uint32_t> targets_;     // per edge: target position or kNone
  std::vector<std::uint32_t> dangling_;    // edges with an end that names no step
  std::vector<std::uint32_t> incoming_;    // per step: edges leading to it
  std::vector<std::uint32_t> out_start_;   // per step: start of its run in outgoing_, plus an end
  std::vector<std::uint32_t> outgoing_;    // edge positions grouped by source
};

// The edge a branch step leaves along, among `outgoing`, its edges in template
// order: the first whose `when` equals the value of the branch's fact, else
// the first without a `when`. `fact_value` is none when the instance has no
// such fact. None when neither edge exists.
std::optional<std::uint32_t> branch_edge(
    const corvane_contracts::WorkflowTemplate& workflow_template,
    std::span<const std::uint32_t> outgoing, std::optional<std::string_view> fact_value);

}  // namespace corvane_engine
