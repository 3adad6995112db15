#pragma once
// A template's steps indexed by id and its edges grouped by source, built once
// in one linear pass, so that validation, simulation and the engine find a
// step or its outgoing edges without walking the template.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "corvane_contracts/workflow_template.hpp"
#include "tessil_contracts/uuid_hash.hpp"

namespace corvane_engine {

class StepGraph {
 public:
  // `hash_key` keys the index of step ids, which the template chooses.
  // REQUIRES: `workflow_template` outlives the graph. Fewer than 2^32 - 1
  // steps and edges.
  StepGraph(const corvane_contracts::WorkflowTemplate& workflow_template,
            const tessil_contracts::UuidHashKey& hash_key);

  // Template position of the first step with this id.
  std::optional<std::uint32_t> find(const corvane_contracts::StepId& id) const;

  // The first step, in template order, whose id an earlier step already has.
  std::optional<std::uint32_t> first_duplicate() const { return first_duplicate_; }

  // The first edge, in template order, whose `from` or `to` no step has.
  std::optional<std::uint32_t> first_dangling_edge() const { return first_dangling_edge_; }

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

  // The id itself stays in the step: eight bytes a slot, where a copy of the
  // id would make twenty, keep the index of a large template in two fifths of
  // the cache lines.
  struct Slot {
    std::uint32_t tag;       // the high half of the id's hash
    std::uint32_t position;  // the first step with the id, or kNone when empty
  };

  // The slot that holds `id`, or the empty one where it belongs, and the tag
  // a slot holds for it.
  std::pair<std::size_t, std::uint32_t> slot_for(const corvane_contracts::StepId& id) const;

  std::span<const corvane_contracts::StepDefinition> steps_;
  tessil_contracts::UuidHashKey hash_key_;
  std::vector<Slot> slots_;               // open addressing, linear probing, at most half full
  std::vector<std::uint32_t> first_of_;   // per step: position of the first step with its id
  std::vector<std::uint32_t> targets_;    // per edge: target position or kNone
  std::vector<std::uint32_t> incoming_;   // per step: edges leading to it
  std::vector<std::uint32_t> out_start_;  // per step: start of its run in outgoing_, plus an end
  std::vector<std::uint32_t> outgoing_;   // edge positions grouped by source
  std::optional<std::uint32_t> first_duplicate_;
  std::optional<std::uint32_t> first_dangling_edge_;
};

}  // namespace corvane_engine
