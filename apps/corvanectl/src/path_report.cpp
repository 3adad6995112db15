/*
 * Turns a predicted run of a workflow template into a report: text from path_report, JSON from
 * path_report_json. Each predicted step finds its definition in the template by position and, when
 * set, the edge it took by edge index. step_segments gathers each step's parks, policy outcome,
 * branch fact and a final failure, and these are joined onto the step's line. The summary counts
 * steps, queued adapter actions and every park, all of them assumed passed.
 */
#include "path_report.hpp"

#include <variant>
#include <vector>

#include "corvane_engine/template_dot.hpp"
#include "json/quoted.hpp"
#include "tessil_policy/decision.hpp"

namespace corvanectl {
namespace {

using corvane_engine::Park;
using corvane_engine::PredictedRun;
using corvane_engine::PredictedStep;

// The mark of a place where the run would wait, and how the listing goes on.
std::string park_text(Park park) {
  switch (park) {
    case Park::HighRiskGate:
      return "parks: high-risk gate, assumed approved";
    case Park::Approval:
      return "parks: approval, assumed approved";
    case Park::PolicyApproval:
      return "parks: policy approval, assumed approved";
    case Park::ManualTask:
      return "parks: manual task, assumed done";
    case Park::Timer:
      return "parks: timer, assumed elapsed";
  }
  return "parks";
}

std::string policy_text(const corvane_engine::PolicyOutcome& outcome) {
  std::string text =
      "policy: " + std::string(tessil_policy::kDecisionNames.json_name(outcome.effect));
  // Only the first matched rule is named; a missing decision and a decision with no matched rule
  // are worded apart.
  if (!outcome.decision) return text + ", no decision";
  if (outcome.decision->matched_rules.empty()) return text + ", no rule matched";
  return text + ", rule " +
         json::escape_for_display(outcome.decision->matched_rules.front().rule_id);
}

// Which edge a branch took, and the fact that chose it.
std::string branch_text(const corvane_contracts::Branch& branch,
                        const corvane_contracts::StepEdge& edge,
                        const corvane_contracts::Facts& facts) {
  const auto fact = facts.find(branch.fact);
  std::string text = json::escape_for_display(branch.fact);
  // An absent fact reads "missing"; an edge without a when condition is the default edge.
  text += fact == facts.end() ? " missing" : " = " + json::quoted(fact->second);
  if (!edge.when) return text + ": takes the default edge";
  return text + ": takes when = " + json::quoted(*edge.when);
}

std::vector<std::string> step_segments(const corvane_contracts::WorkflowTemplate& t,
                                       const corvane_contracts::Facts& facts,
                                       const PredictedStep& step, bool fails) {
  std::vector<std::string> segments;
  // A gate comes before the step is carried out; the step's own waits after.
  for (Park park : step.parks) {
    if (park == Park::HighRiskGate) segments.push_back(park_text(park));
  }
  if (step.policy) segments.push_back(policy_text(*step.policy));
  for (Park park : step.parks) {
    if (park != Park::HighRiskGate) segments.push_back(park_text(park));
  }
  // A branch segment appears only for a Branch step that took an edge.
  const auto* branch = std::get_if<corvane_contracts::Branch>(&t.steps[step.position].kind);
  if (branch && step.edge) segments.push_back(branch_text(*branch, t.edges[*step.edge], facts));
  if (fails) segments.push_back("the run fails here");
  return segments;
}

std::size_t park_count(const PredictedRun& run) {
  std::size_t count = 0;
  // Gates are counted with the other parks; steps with 1, 0 and 2 parks give 3.
  for (const PredictedStep& step : run.steps) count += step.parks.size();
  return count;
}

bool failed(const PredictedRun& run) {
  return run.end == corvane_contracts::InstanceStatus::Failed;
}

json::Value facts_json(const corvane_contracts::Facts& facts) {
  json::Object object;
  for (const auto& [name, value] : facts) object.add(name, json::Value(value));
  return json::Value(std::move(object));
}

json::Value step_json(const corvane_contracts::WorkflowTemplate& t, const PredictedStep& step) {
  const corvane_contracts::StepDefinition& definition = t.steps[step.position];
  json::Object object;
  object.add("step_id", json::Value(definition.step_id.to_string()));
  object.add("name", json::Value(definition.name));
  object.add("kind", json::Value(std::string(corvane_contracts::step_kind_tag(definition.kind))));
  json::Array parks;
  for (Park park : step.parks) parks.push_back(corvane_engine::kParkNames.to_json(park));
  object.add("parks", json::Value(std::move(parks)));
  if (step.policy) {
    json::Object policy;
    policy.add("effect", tessil_policy::kDecisionNames.to_json(step.policy->effect));
    // A policy outcome without a decision is written with a null decision.
    policy.add("decision", step.policy->decision ? tessil_policy::to_json(*step.policy->decision)
                                                 : json::Value());
    object.add("policy", json::Value(std::move(policy)));
  }
  if (step.edge) {
    const corvane_contracts::StepEdge& edge = t.edges[*step.edge];
    json::Object taken;
    taken.add("to", json::Value(edge.to.to_string()));
    // A default edge has a null when.
    taken.add("when", edge.when ? json::Value(*edge.when) : json::Value());
    object.add("edge", json::Value(std::move(taken)));
  }
  return json::Value(std::move(object));
}

// A fact's name or value in the facts line, where ", " parts the facts and the
// first "=" parts a name from its value: a text that could blur those parts
// (or is empty, or itself starts with a quote) is shown in quoted form.
std::string fact_text(std::string_view text) {
  // For example, alpha stays plain, while "a=b", "x, y", an empty text and a text opening with a
  // quote are all quoted, so the line still splits cleanly.
  const bool plain = !text.empty() && !text.starts_with('"') &&
                     text.find(", ") == std::string_view::npos &&
                     text.find('=') == std::string_view::npos;
  return plain ? json::escape_for_display(text) : json::quoted(text);
}

}  // namespace

std::string path_report(const corvane_contracts::WorkflowTemplate& t,
                        const corvane_contracts::Facts& facts, const PredictedRun& run) {
  std::string text = "facts:";
  // "facts: none" when empty; otherwise the first fact follows a space and the others follow ", ".
  if (facts.empty()) text += " none";
  for (auto fact = facts.begin(); fact != facts.end(); ++fact) {
    text += (fact == facts.begin() ? " " : ", ") + fact_text(fact->first) + "=" +
            fact_text(fact->second);
  }
  text += "\npath:\n";
  for (std::size_t i = 0; i < run.steps.size(); ++i) {
    const PredictedStep& step = run.steps[i];
    const corvane_contracts::StepDefinition& definition = t.steps[step.position];
    // Steps are numbered from 1 in the listing.
    text += "  " + std::to_string(i + 1) + ". " + json::escape_for_display(definition.name) + " (" +
            json::escape_for_display(corvane_engine::step_summary(definition.kind)) + ")";
    // Only the last step of a failed run gets the "fails here" segment.
    const auto segments = step_segments(t, facts, step, failed(run) && i + 1 == run.steps.size());
    for (std::size_t s = 0; s < segments.size(); ++s) {
      text += (s == 0 ? " \u2014 " : "; ") + segments[s];
    }
    text += "\n";
  }
  // A failed run fails on its last predicted step, so 4 steps read "failed at step 4".
  text += failed(run) ? "predicted: failed at step " + std::to_string(run.steps.size())
                      : "predicted: completed after " + std::to_string(run.steps.size()) + " steps";
  return text + " \u2014 " + std::to_string(run.would_queue_actions) +
         " adapter actions would queue, " + std::to_string(park_count(run)) +
         " parks assumed passed; nothing executed";
}

json::Value path_report_json(json::Value policy, const corvane_contracts::WorkflowTemplate& t,
                             const corvane_contracts::Facts& facts, const PredictedRun& run) {
  json::Object object;
  // The policy value from the caller is placed as it is, ahead of the predicted path.
  object.add("policy", std::move(policy));
  object.add("facts", facts_json(facts));
  json::Array path;
  for (const PredictedStep& step : run.steps) path.push_back(step_json(t, step));
  object.add("path", json::Value(std::move(path)));
  object.add("end", corvane_contracts::kInstanceStatusNames.to_json(run.end));
  object.add("steps", json::Value::unsigned_integer(run.steps.size()));
  object.add("would_queue_actions", json::Value::unsigned_integer(run.would_queue_actions));
  object.add("parks", json::Value::unsigned_integer(park_count(run)));
  return json::Value(std::move(object));
}

}  // namespace corvanectl
