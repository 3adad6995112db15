#include "corvane_engine/validate.hpp"

#include <cstdint>
#include <limits>
#include <vector>

#include "validate_graph.hpp"

namespace corvane_engine {
namespace {

using corvane_contracts::StepDefinition;
using corvane_contracts::WorkflowTemplate;

std::unexpected<EngineError> invalid(std::string text) {
  return std::unexpected(EngineError::definition_invalid(std::move(text)));
}

// Per-step checks, as if each step were checked in full before the next.
std::expected<void, EngineError> check_steps(const WorkflowTemplate& t, const StepGraph& graph) {
  const std::optional<std::uint32_t> duplicate = graph.first_duplicate();
  const std::size_t scan_end = duplicate ? *duplicate : t.steps.size();
  for (std::size_t i = 0; i < scan_end; ++i) {
    if (auto fault = step_value_fault(t.steps[i])) return invalid(std::move(*fault));
  }
  if (duplicate) {
    return invalid("duplicate step id " + t.steps[*duplicate].step_id.to_string());
  }
  return {};
}

}  // namespace

std::optional<std::string> step_value_fault(const StepDefinition& step) {
  if (const auto* approval = std::get_if<corvane_contracts::Approval>(&step.kind)) {
    if (approval->expires_in_seconds <= 0) return "approval expiry must be positive";
  }
  if (const auto* timer = std::get_if<corvane_contracts::Timer>(&step.kind)) {
    if (timer->duration_seconds <= 0) return "timer must be positive";
  }
  return std::nullopt;
}

std::expected<void, EngineError> validate(const WorkflowTemplate& t,
                                          const tessil_contracts::UuidHashKey& hash_key) {
  return validate(t, StepGraph(t, hash_key));
}

std::expected<void, EngineError> validate(const WorkflowTemplate& t, const StepGraph& graph) {
  if (t.steps.empty()) return invalid("no steps");
  if (auto checked = check_steps(t, graph); !checked) return checked;
  if (const auto dangling = graph.first_dangling_edge()) {
    const corvane_contracts::StepEdge& edge = t.edges[*dangling];
    return invalid("edge references unknown step " + edge.from.to_string() + " -> " +
                   edge.to.to_string());
  }

  // Step ids are unique from here on, so positions stand for ids.
  const auto step_count = static_cast<std::uint32_t>(t.steps.size());
  std::vector<std::uint32_t> in_degree(step_count);
  std::size_t start_steps = 0;
  for (std::uint32_t s = 0; s < step_count; ++s) {
    in_degree[s] = graph.incoming_count(s);
    start_steps += in_degree[s] == 0 ? 1 : 0;
  }
  if (start_steps != 1) {
    return invalid("expected exactly one start step, found " + std::to_string(start_steps));
  }

  // Kahn's algorithm, from the one start step.
  std::vector<std::uint32_t> queue;
  queue.reserve(step_count);
  queue.push_back(*graph.start_step());
  for (std::size_t next = 0; next < queue.size(); ++next) {
    for (std::uint32_t edge : graph.outgoing(queue[next])) {
      const std::uint32_t to = *graph.target(edge);
      if (--in_degree[to] == 0) queue.push_back(to);
    }
  }
  if (queue.size() != step_count) {
    return invalid("step graph contains a cycle (no loop primitive in this release)");
  }
  return {};
}

}  // namespace corvane_engine
