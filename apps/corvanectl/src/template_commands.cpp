// validate, simulate and graph: what a template file holds, checked, walked
// or drawn.

#include <memory>
#include <string>
#include <vector>

#include "cli.hpp"
#include "commands.hpp"
#include "corvane_engine/definition.hpp"
#include "corvane_engine/engine.hpp"
#include "corvane_engine/ruleset_policy_client.hpp"
#include "corvane_engine/simulation.hpp"
#include "corvane_engine/template_dot.hpp"
#include "corvane_engine/validate.hpp"
#include "definition_file.hpp"
#include "error_text.hpp"
#include "facts.hpp"
#include "output.hpp"
#include "path_report.hpp"
#include "ruleset_source.hpp"
#include "template_file.hpp"
#include "tessil_contracts/id_source.hpp"
#include "tessil_error/try.hpp"

namespace corvanectl {
namespace {

// The ids of a client that is never asked for a decision, and of everything a
// predicted run makes: none of them is ever shown, so the random source would
// cost the command libsodium's loading for nothing.
class NoIdsMinted final : public tessil_contracts::IdSource {
 public:
  tessil_contracts::Uuid next_uuid() override { return {}; }
};

struct Validate {
  std::string template_path;
};
struct Simulate {
  std::string template_path;
  std::vector<std::string> facts;  // "key=value", in command-line order
  RulesetArgs ruleset;
};
struct Graph {
  std::string template_path;
};

constexpr const char* kSimulateLongAbout =
    "Walk a template's graph without executing anything.\n\n"
    "Alone, it counts every step reachable from the start, whatever the facts. With `--fact` or "
    "a ruleset option (taken as `run` takes them) it lists the path a run would take instead: "
    "each branch resolved from the facts (the default edge when its fact is missing), each "
    "policy check decided by the ruleset in force, and each place a run would wait (a "
    "high-risk gate, an approval, a policy approval, a manual task, a timer) marked and passed "
    "as if approved, done or elapsed.";

CommandResult run_validate(const Context& context, const Validate& args) {
  const auto workflow_template = TRY(load_template_file(args.template_path));
  if (auto valid = corvane_engine::validate(workflow_template); !valid) {
    return error_text(valid.error());
  }
  json::Object result;
  result.add("valid", true);
  return emit_result(context.json, json::Value(std::move(result)), "template is valid");
}

// The path a run would take: the engine runs it, with the same branch
// choices and the same policy client, going on past every wait.
CommandResult run_simulate_path(const Context& context, const Simulate& args) {
  auto facts = TRY(parse_facts(args.facts));
  NoIdsMinted no_ids;
  auto in_force = TRY(ruleset_in_force(context, no_ids, args.ruleset));
  const std::string policy = policy_line(in_force);
  const tessil_policy::PolicyRuleset& ruleset = in_force.client->ruleset().ruleset();
  json::Object policy_json;
  policy_json.add("ruleset_id", json::Value(ruleset.ruleset_id.to_string()));
  policy_json.add("version", json::Value::unsigned_integer(ruleset.version));
  policy_json.add("rules", json::Value::unsigned_integer(ruleset.rules.size()));
  policy_json.add("source", json::Value(in_force.source));
  const auto definition = TRY(load_definition_file(
      context, DefinitionArgs{args.template_path, {}, {}}, std::move(in_force.client)));
  const auto predicted = corvane_engine::predict_run(definition, facts, context.now, no_ids);
  if (!predicted) return error_text(predicted.error());
  const corvane_contracts::WorkflowTemplate& t = definition.workflow_template();
  return emit_result(context.json,
                     path_report_json(json::Value(std::move(policy_json)), t, facts, *predicted),
                     policy + "\n" + path_report(t, facts, *predicted));
}

CommandResult run_simulate(const Context& context, const Simulate& args) {
  if (!args.facts.empty() || args.ruleset.is_given()) return run_simulate_path(context, args);
  auto workflow_template = TRY(load_template_file(args.template_path));
  // Loading a definition binds it to a policy client, as run does; the walk
  // never asks it for a decision.
  NoIdsMinted no_ids;
  auto client = corvane_engine::RulesetPolicyClient::builtin(context.now, no_ids);
  if (!client) return error_text(client.error());
  auto definition = corvane_engine::load_definition(
      std::move(workflow_template), corvane_engine::LoadMode::Development,
      std::make_unique<corvane_engine::RulesetPolicyClient>(std::move(*client)), context.now);
  if (!definition) return error_text(definition.error());
  const auto report = corvane_engine::simulate(*definition);
  if (!report) return error_text(report.error());

  const std::string steps = std::to_string(report->steps.size());
  const std::string actions = std::to_string(report->would_queue_actions);
  const std::string gates = std::to_string(report->approval_gates);
  json::Object result;
  result.add("steps", json::Value::unsigned_integer(report->steps.size()));
  result.add("would_queue_actions", json::Value::unsigned_integer(report->would_queue_actions));
  result.add("approval_gates", json::Value::unsigned_integer(report->approval_gates));
  return emit_result(context.json, json::Value(std::move(result)),
                     "simulated " + steps + " steps \u2014 " + actions +
                         " adapter actions would queue, " + gates +
                         " approval gates; nothing executed");
}

CommandResult run_graph(const Context& context, const Graph& args) {
  const auto workflow_template = TRY(load_template_file(args.template_path));
  if (auto valid = corvane_engine::validate(workflow_template); !valid) {
    return error_text(valid.error());
  }
  std::string dot = corvane_engine::template_dot(workflow_template);
  // emit ends the output with the line break the text already has.
  dot.pop_back();
  json::Object result;
  result.add("dot", json::Value(dot));
  return emit_result(context.json, json::Value(std::move(result)), dot);
}

}  // namespace

void declare_validate_command(CLI::App& parent, CommandTable& table) {
  const auto args = std::make_shared<Validate>();
  CommandDeclaration command = add_command(
      parent, table, "validate", "Validate a workflow template JSON file (schema + graph rules)",
      [args](const Context& context) { return run_validate(context, *args); });
  command.add_option("TEMPLATE", args->template_path).required();
}

void declare_simulate_command(CLI::App& parent, CommandTable& table) {
  const auto args = std::make_shared<Simulate>();
  CommandDeclaration command = add_command(
      parent, table, "simulate", "Walk a template's graph without executing anything",
      [args](const Context& context) { return run_simulate(context, *args); });
  command.set_long_about(kSimulateLongAbout);
  command.add_option("TEMPLATE", args->template_path).required();
  declare_fact_option(command, args->facts);
  declare_ruleset_options(command, args->ruleset);
}

void declare_graph_command(CLI::App& parent, CommandTable& table) {
  const auto args = std::make_shared<Graph>();
  CommandDeclaration command = add_command(
      parent, table, "graph",
      "Print a template's step graph as Graphviz DOT: `corvanectl graph t.json | dot -Tsvg`",
      [args](const Context& context) { return run_graph(context, *args); });
  command.add_option("TEMPLATE", args->template_path).required();
}

}  // namespace corvanectl
