#include "corvane_engine/simulation.hpp"

#include <cstdint>
#include <vector>

#include "corvane_engine/definition.hpp"
#include "corvane_engine/step_graph.hpp"

namespace corvane_engine {
namespace {

using corvane_contracts::WorkflowTemplate;

std::expected<std::uint32_t, EngineError> start_position(const StepGraph& graph) {
  const auto start = graph.start_step();
  if (!start) return std::unexpected(EngineError::internal("no start step"));
  return *start;
}

bool queues_action(const corvane_contracts::StepKind& kind) {
  return std::holds_alternative<corvane_contracts::AdapterActionStep>(kind) ||
         std::holds_alternative<corvane_contracts::Notification>(kind);
}

bool is_gate(const corvane_contracts::StepDefinition& step) {
  return std::holds_alternative<corvane_contracts::Approval>(step.kind) ||
         step.risk == corvane_contracts::RiskLevel::High;
}

std::expected<SimulationReport, EngineError> walk(const WorkflowTemplate& t,
                                                  const StepGraph& graph) {
  const auto start = start_position(graph);
  if (!start) return std::unexpected(start.error());

  // The stack holds edges still to follow; kStart stands for the start step.
  // Resolving a target only when it is taken keeps the order in which an
  // edge into an unknown step is reported.
  constexpr std::uint32_t kStart = UINT32_MAX;
  std::vector<std::uint32_t> stack{kStart};
  std::vector<bool> visited(t.steps.size(), false);
  SimulationReport report;
  while (!stack.empty()) {
    const std::uint32_t edge = stack.back();
    stack.pop_back();
    std::uint32_t position = *start;
    if (edge != kStart) {
      const auto target = graph.target(edge);
      if (!target) {
        return std::unexpected(
            EngineError::internal("step " + t.edges[edge].to.to_string() + " not in template"));
      }
      position = *target;
    }
    if (visited[position]) continue;
    visited[position] = true;

    const corvane_contracts::StepDefinition& step = t.steps[position];
    report.steps.push_back(step.step_id);
    if (queues_action(step.kind)) ++report.would_queue_actions;
    if (is_gate(step)) ++report.approval_gates;
    for (std::uint32_t out : graph.outgoing(position)) stack.push_back(out);
  }
  return report;
}

}  // namespace

std::expected<corvane_contracts::StepId, EngineError> find_start_step(const WorkflowTemplate& t) {
  const StepGraph graph(t);
  const auto start = start_position(graph);
  if (!start) return std::unexpected(start.error());
  return t.steps[*start].step_id;
}

std::expected<SimulationReport, EngineError> simulate(const WorkflowTemplate& t) {
  return walk(t, StepGraph(t));
}

std::expected<SimulationReport, EngineError> simulate(const WorkflowDefinition& definition) {
  return walk(definition.workflow_template(), definition.graph());
}

}  // namespace corvane_engine
