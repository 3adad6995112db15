/*
 * Lints a workflow template that has already been read. It finds each step's and edge's place in
 * the document once and builds one StepGraph, then runs the name, step-value, edge-condition and
 * graph checks in that order, all into one Findings list. Unlike validate, which stops at its
 * first fault, it reports every repeated id, dangling edge, extra start step, unreachable step and
 * cycle. A place whose key is absent falls back to its step, edge or root, so every finding still
 * has a position. Policy-check actions are held against a ruleset only when one is given.
 */
#include "template_lint.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "corvane_engine/graph_faults.hpp"
#include "corvane_engine/ruleset_policy_client.hpp"
#include "corvane_engine/step_graph.hpp"
#include "corvane_engine/validate.hpp"
#include "json/quoted.hpp"
#include "json/suggestion.hpp"

namespace corvane_lint {
namespace {

using corvane_contracts::kStepDefinitionKeys;
using corvane_contracts::kStepEdgeKeys;
using corvane_contracts::kWorkflowTemplateKeys;
using corvane_contracts::StepDefinition;
using corvane_contracts::WorkflowTemplate;

// The template's places, found once: each step, its kind and each edge.
struct Places {
  // The template's own value, whose pointer every other place extends.
  Place root;
  // Parallel to t.steps by index, so steps[i] is where t.steps[i] was read.
  std::vector<Place> steps;
  // Parallel to t.edges by index, in the same way.
  std::vector<Place> edges;

  // The list fields are dereferenced only inside the loops, so they must exist whenever the
  // template has steps or edges, which reading it from root_place ensures.
  Places(const WorkflowTemplate& t, const Place& root_place) : root(root_place) {
    const auto step_list = root.field(kWorkflowTemplateKeys, "steps");
    for (std::size_t i = 0; i < t.steps.size(); ++i) steps.push_back(step_list->child(i));
    const auto edge_list = root.field(kWorkflowTemplateKeys, "edges");
    for (std::size_t i = 0; i < t.edges.size(); ++i) edges.push_back(edge_list->child(i));
  }

  Place step_field(std::size_t step, std::string_view key) const {
    // A step without the key, such as one with no `name`, is reported at the step itself.
    return steps[step].field(kStepDefinitionKeys, key).value_or(steps[step]);
  }
  // A key of the step's kind object.
  Place kind_field(std::size_t step, std::string_view key) const {
    const Place kind = step_field(step, "kind");
    // Searches the kind object by key, and falls back to the kind's own place.
    return kind.field({}, key).value_or(kind);
  }
  Place edge_field(std::size_t edge, std::string_view key) const {
    return edges[edge].field(kStepEdgeKeys, key).value_or(edges[edge]);
  }
};

// Quotes the step's display name for messages.
std::string step_name(const StepDefinition& step) { return json::quoted(step.name); }

void check_names(const WorkflowTemplate& t, const Places& places, Findings& findings) {
  // A blank template name is reported at its `name` field, or at the root when the field is
  // absent.
  if (is_blank(t.name)) {
    findings.add(places.root.field(kWorkflowTemplateKeys, "name").value_or(places.root),
                 Severity::Warning, "empty-name", "the template has an empty name",
                 "name the flow; `verify` shows it");
  }
  for (std::size_t i = 0; i < t.steps.size(); ++i) {
    if (!is_blank(t.steps[i].name)) continue;
    findings.add(places.step_field(i, "name"), Severity::Warning, "empty-name",
                 "step " + t.steps[i].step_id.to_string() + " has an empty name",
                 "name the step; approval gates and reports show it");
  }
}

void check_policy_action(const WorkflowTemplate& t, std::size_t i, const std::string& action,
                         const tessil_policy::PolicyRuleset* ruleset, const Places& places,
                         Findings& findings) {
  const Place at = places.kind_field(i, "action");
  // Stops here, since a blank action would also fail to parse and be reported twice.
  if (is_blank(action)) {
    findings.add(at, Severity::Error, "empty-action",
                 "policy check " + step_name(t.steps[i]) + " names no action",
                 "name the action to check, such as update.rollout");
    return;
  }
  // Parses the action; its error message is reported as is.
  const auto id = corvane_engine::step_action_id(action);
  if (!id) {
    findings.add(at, Severity::Error, "invalid-action", id.error().message(),
                 "write lower-case words joined by dots, such as update.rollout");
    return;
  }
  // Without a ruleset, only the action's form is checked.
  if (ruleset == nullptr) return;
  std::vector<std::string> actions;
  for (const tessil_policy::PolicyRule& rule : ruleset->rules) {
    // One rule that can decide the action is enough, and no finding is made.
    if (corvane_engine::can_decide_step_action(rule, *id)) return;
    // Gathers the actions of the same product as suggestions. The text after the first ':' is
    // kept, or the whole text when there is none, since npos + 1 wraps to 0.
    if (rule.action.product() == id->product()) {
      const std::string text = rule.action.canonical();
      actions.push_back(text.substr(text.find(':') + 1));
    }
  }
  // The views point into `actions`, which outlives them.
  const std::vector<std::string_view> names(actions.begin(), actions.end());
  const auto meant = json::closest_name(action, names);
  findings.add(at, Severity::Error, "no-matching-rule",
               "no rule of the ruleset can decide action " + json::quoted(id->canonical()) +
                   " of policy check " + step_name(t.steps[i]) + ", so a run that reaches it fails",
               meant ? "did you mean " + json::quoted(*meant) + "?"
                     : "add a rule for the action to the ruleset, or check its spelling");
}

void check_steps(const WorkflowTemplate& t, const tessil_policy::PolicyRuleset* ruleset,
                 const Places& places, Findings& findings) {
  for (std::size_t i = 0; i < t.steps.size(); ++i) {
    const StepDefinition& step = t.steps[i];
    if (auto fault = corvane_engine::step_value_fault(step)) {
      // Only Approval and Timer give value faults, so a step that is not a timer is an approval,
      // and its fault sits at expires_in_seconds.
      const bool timer = std::holds_alternative<corvane_contracts::Timer>(step.kind);
      findings.add(places.kind_field(i, timer ? "duration_seconds" : "expires_in_seconds"),
                   Severity::Error, "not-positive", std::move(*fault), "give it 1 second or more");
    }
    if (const auto* branch = std::get_if<corvane_contracts::Branch>(&step.kind)) {
      // A blank fact name leaves the branch nothing to test.
      if (is_blank(branch->fact)) {
        findings.add(places.kind_field(i, "fact"), Severity::Error, "empty-fact",
                     "branch " + step_name(step) + " tests a fact with no name",
                     "name the instance fact whose value picks the edge, such as region");
      }
    }
    if (const auto* check = std::get_if<corvane_contracts::PolicyCheck>(&step.kind)) {
      check_policy_action(t, i, check->action, ruleset, places, findings);
    }
  }
}

// A fact value leads along the first edge whose `when` it equals; a later
// edge with the same `when` is never taken.
void check_repeated_whens(const WorkflowTemplate& t, std::span<const std::uint32_t> outgoing,
                          std::uint32_t step, const Places& places, Findings& findings) {
  // The first edge with a given `when`, and how many edges share that `when`.
  struct Seen {
    std::uint32_t first_edge;
    std::size_t count;
  };
  // The keys view strings inside t.edges, which outlive the map.
  std::map<std::string_view, Seen> seen;
  for (const std::uint32_t edge : outgoing) {
    if (!t.edges[edge].when) continue;
    // try_emplace keeps the first edge and bumps the count on every edge. With edges 4, 7 and 9
    // all using "eu", this gives first_edge 4 and count 3, and edges 7 and 9 each get a finding
    // that names 3 edges.
    ++seen.try_emplace(*t.edges[edge].when, Seen{edge, 0}).first->second.count;
  }
  for (const std::uint32_t edge : outgoing) {
    if (!t.edges[edge].when) continue;
    // at() cannot miss, since the first pass inserted every `when`.
    const Seen& when = seen.at(*t.edges[edge].when);
    if (when.first_edge == edge) continue;
    findings.add(places.edge_field(edge, "when"), Severity::Error, "branch-same-when",
                 "branch " + step_name(t.steps[step]) + " has " + std::to_string(when.count) +
                     " edges with `when` " + json::quoted(*t.edges[edge].when) +
                     "; only the first is ever taken",
                 "give this edge another `when`, or remove it");
  }
}

void check_branch(const WorkflowTemplate& t, const corvane_engine::StepGraph& graph,
                  std::uint32_t step, const corvane_contracts::Branch& branch, const Places& places,
                  Findings& findings) {
  const auto outgoing = graph.outgoing(step);
  check_repeated_whens(t, outgoing, step, places, findings);
  // The edge a fact no `when` matches leads along; every other edge without
  // a `when` is never taken.
  const auto fallback = corvane_engine::branch_edge(t, outgoing, std::nullopt);
  if (!fallback) {
    findings.add(places.steps[step], Severity::Warning, "branch-no-default",
                 "branch " + step_name(t.steps[step]) + " has no default edge: a run whose fact " +
                     json::quoted(branch.fact) + " matches no `when` fails",
                 "add an edge without `when` for every other value");
    return;
  }
  // The count includes the fallback, so three edges without a `when` give two findings, each
  // naming 3 default edges.
  const auto defaults = std::ranges::count_if(
      outgoing, [&](std::uint32_t edge) { return !t.edges[edge].when.has_value(); });
  for (const std::uint32_t edge : outgoing) {
    // Conditioned edges and the one fallback that is taken are passed over.
    if (t.edges[edge].when || edge == *fallback) continue;
    findings.add(places.edges[edge], Severity::Error, "branch-defaults",
                 "branch " + step_name(t.steps[step]) + " has " + std::to_string(defaults) +
                     " default edges; only the first is ever taken",
                 "give this edge a `when`, or remove it");
  }
}

void check_edges(const WorkflowTemplate& t, const corvane_engine::StepGraph& graph,
                 const Places& places, Findings& findings) {
  // Indexed as uint32 to match the graph's step indices.
  for (std::uint32_t i = 0; i < t.steps.size(); ++i) {
    const StepDefinition& step = t.steps[i];
    if (const auto* branch = std::get_if<corvane_contracts::Branch>(&step.kind)) {
      check_branch(t, graph, i, *branch, places, findings);
      continue;
    }
    // Other steps leave along their first edge, whatever its condition.
    for (const std::uint32_t edge : graph.outgoing(i)) {
      // Only edges that carry a `when` are reported; the condition is never read on a non-branch
      // step.
      if (!t.edges[edge].when) continue;
      findings.add(
          places.edge_field(edge, "when"), Severity::Warning, "when-ignored",
          "edge from " + step_name(step) + " has a `when`, but only a branch step reads it",
          "remove the `when`, or make the step a branch");
    }
  }
}

std::string cycle_text(const WorkflowTemplate& t, const std::vector<std::uint32_t>& cycle) {
  std::string text;
  // Repeats the first step at the end to close the loop: a cycle [a, b, c] reads "a" → "b" → "c" →
  // "a".
  for (const std::uint32_t step : cycle) text += step_name(t.steps[step]) + " \u2192 ";
  return text + step_name(t.steps[cycle.front()]);
}

void check_graph(const WorkflowTemplate& t, const corvane_engine::StepGraph& graph,
                 const Places& places, Findings& findings) {
  // Falls back to the root when the template has no `steps` field.
  const Place step_list = places.root.field(kWorkflowTemplateKeys, "steps").value_or(places.root);
  // Returns before the graph faults are found, so the later checks never see an empty step list.
  if (t.steps.empty()) {
    findings.add(step_list, Severity::Error, "no-steps", "the template has no steps",
                 "add the steps the flow runs");
    return;
  }
  const corvane_engine::GraphFaults faults = corvane_engine::find_graph_faults(graph);
  for (const std::uint32_t s : faults.duplicate_steps) {
    findings.add(places.step_field(s, "step_id"), Severity::Error, "duplicate-step-id",
                 "step " + step_name(t.steps[s]) + " has the id of an earlier step, " +
                     t.steps[s].step_id.to_string(),
                 "give every step its own step_id");
  }
  for (const std::uint32_t e : faults.dangling_edges) {
    // If the edge's `from` is known, its `to` is the unknown end. Otherwise `from` is reported,
    // and the edge gets one finding even when both ends are unknown.
    const bool from_known = graph.find(t.edges[e].from).has_value();
    const corvane_contracts::StepId& end = from_known ? t.edges[e].to : t.edges[e].from;
    findings.add(places.edge_field(e, from_known ? "to" : "from"), Severity::Error, "unknown-step",
                 "edge names step " + end.to_string() + ", which no step has",
                 "use the step_id of a step of this template");
  }
  // No start step means every step has an incoming edge.
  if (faults.start_steps.empty()) {
    findings.add(step_list, Severity::Error, "start-steps",
                 "the template has no start step: an edge leads to every step",
                 "remove the edge that leads to the step the flow starts at");
  }
  // Starts at 1: the first start step is taken as the flow's start, and each other start step gets
  // its own finding.
  for (std::size_t i = 1; i < faults.start_steps.size(); ++i) {
    const std::uint32_t s = faults.start_steps[i];
    findings.add(places.steps[s], Severity::Error, "start-steps",
                 "step " + step_name(t.steps[s]) + " is a start step besides the first, " +
                     step_name(t.steps[faults.start_steps.front()]) +
                     ": no edge leads to it, and a flow has exactly one start step",
                 "add an edge that leads to it, or remove it");
  }
  for (const std::uint32_t s : faults.unreachable_steps) {
    findings.add(places.steps[s], Severity::Error, "unreachable-step",
                 "step " + step_name(t.steps[s]) + " cannot be reached from the start step " +
                     step_name(t.steps[faults.start_steps.front()]),
                 "add an edge that leads to it, or remove it");
  }
  for (const std::vector<std::uint32_t>& cycle : faults.cycles) {
    // Each cycle is reported once, at its first step.
    findings.add(places.steps[cycle.front()], Severity::Error, "cycle",
                 "steps form a cycle: " + cycle_text(t, cycle),
                 "remove an edge of the cycle; a flow cannot loop");
  }
}

}  // namespace

void lint_template(const WorkflowTemplate& workflow_template, const Place& root,
                   const tessil_policy::PolicyRuleset* ruleset, Findings& findings) {
  // Places and graph are built once and shared by every check; the findings are sorted later, so
  // check order matters only between findings at the same position.
  const Places places(workflow_template, root);
  const corvane_engine::StepGraph graph(workflow_template);
  check_names(workflow_template, places, findings);
  check_steps(workflow_template, ruleset, places, findings);
  check_edges(workflow_template, graph, places, findings);
  check_graph(workflow_template, graph, places, findings);
}

}  // namespace corvane_lint
