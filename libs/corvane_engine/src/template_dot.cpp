#include "corvane_engine/template_dot.hpp"

#include <array>
#include <cstdint>
#include <string_view>
#include <variant>

#include "corvane_engine/step_graph.hpp"
#include "json/quoted.hpp"

namespace corvane_engine {
namespace {

using corvane_contracts::StepKind;

// By StepKind alternative and by RiskLevel value.
constexpr std::array<std::string_view, 7> kShapes = {"box",     "hexagon", "octagon", "component",
                                                     "ellipse", "diamond", "note"};
static_assert(kShapes.size() == std::variant_size_v<StepKind>);
constexpr std::array<std::string_view, 3> kFills = {"#d5f0d5", "#fdf1c7", "#f6c8c4"};

// `text` inside a DOT string: a quote and a backslash need a backslash, and an
// ampersand is written as the entity for itself, because Graphviz expands
// character references in labels (`&#10;` would draw a line break, `&#8238;`
// a right-to-left override).
std::string dot_string(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '&') {
      out += "&amp;";
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// A text from the template as a DOT string shows it: escaped for display
// first, so a line break is drawn as \n and a control as \u{…}.
std::string shown(std::string_view text) { return dot_string(json::escape_for_display(text)); }

struct Summary {
  std::string operator()(const corvane_contracts::ManualTask& task) const {
    return "manual task: " + task.title;
  }
  std::string operator()(const corvane_contracts::Approval& approval) const {
    return "approval: " + approval.approval_type + ", expires in " +
           std::to_string(approval.expires_in_seconds) + " s";
  }
  std::string operator()(const corvane_contracts::PolicyCheck& check) const {
    return "policy check: " + check.action;
  }
  std::string operator()(const corvane_contracts::AdapterActionStep& action) const {
    return "adapter action: " + std::string(corvane_contracts::adapter_tag(action.action));
  }
  std::string operator()(const corvane_contracts::Timer& timer) const {
    return "timer: " + std::to_string(timer.duration_seconds) + " s";
  }
  std::string operator()(const corvane_contracts::Branch& branch) const {
    return "branch on fact " + branch.fact;
  }
  std::string operator()(const corvane_contracts::Notification& notification) const {
    return "notification: " + notification.subject;
  }
};

std::string node(std::uint32_t position) { return "s" + std::to_string(position); }

}  // namespace

std::string step_summary(const StepKind& kind) { return std::visit(Summary{}, kind); }

std::string template_dot(const corvane_contracts::WorkflowTemplate& t) {
  const StepGraph graph(t);
  std::string dot =
      "digraph template {\n"
      "  graph [rankdir=TB, fontname=\"Helvetica\", fontsize=12, labelloc=t, label=\"" +
      shown(t.name + " v" + std::to_string(t.version) + " (" +
            std::string(corvane_contracts::kTemplateStatusNames.json_name(t.status)) + ")") +
      "\"];\n"
      "  node [fontname=\"Helvetica\", fontsize=11, style=filled, penwidth=1];\n"
      "  edge [fontname=\"Helvetica\", fontsize=10];\n"
      "  start [shape=point, width=0.2, label=\"\"];\n";
  for (std::uint32_t i = 0; i < t.steps.size(); ++i) {
    const corvane_contracts::StepDefinition& step = t.steps[i];
    const std::string_view risk = corvane_contracts::kRiskLevelNames.json_name(step.risk);
    dot += "  " + node(i) + " [shape=" + std::string(kShapes[step.kind.index()]) +
           ", fillcolor=\"" + std::string(kFills[static_cast<std::size_t>(step.risk)]) +
           "\", label=\"" + shown(step.name) + "\\n" + shown(step_summary(step.kind)) + "\\n(" +
           std::string(risk) + " risk)\"";
    if (!graph.has_incoming(i)) dot += ", penwidth=3";
    dot += "];\n";
  }
  for (std::uint32_t i = 0; i < t.steps.size(); ++i) {
    if (!graph.has_incoming(i)) dot += "  start -> " + node(i) + ";\n";
  }
  for (const corvane_contracts::StepEdge& edge : t.edges) {
    const std::uint32_t from = graph.find(edge.from).value_or(0);
    const std::uint32_t to = graph.find(edge.to).value_or(0);
    dot += "  " + node(from) + " -> " + node(to);
    if (edge.when) {
      dot += " [label=\"" + dot_string("when = " + json::quoted(*edge.when)) + "\"]";
    } else if (std::holds_alternative<corvane_contracts::Branch>(t.steps[from].kind)) {
      dot += " [label=\"default\", style=dashed]";
    }
    dot += ";\n";
  }
  dot += "}\n";
  return dot;
}

}  // namespace corvane_engine
