// validate and simulate: what a template file holds, checked or walked.

#include <memory>
#include <string>

#include "cli.hpp"
#include "commands.hpp"
#include "corvane_engine/definition.hpp"
#include "corvane_engine/ruleset_policy_client.hpp"
#include "corvane_engine/simulation.hpp"
#include "corvane_engine/validate.hpp"
#include "error_text.hpp"
#include "output.hpp"
#include "template_file.hpp"
#include "tessil_contracts/id_source.hpp"
#include "tessil_error/try.hpp"

namespace corvanectl {
namespace {

// The ids of a client that is never asked for a decision, so never mints one.
// The random source would cost the command libsodium's loading for nothing.
class NoIdsMinted final : public tessil_contracts::IdSource {
 public:
  tessil_contracts::Uuid next_uuid() override { return {}; }
};

struct Validate {
  std::string template_path;
};
struct Simulate {
  std::string template_path;
};

CommandResult run_validate(const Context& context, const Validate& args) {
  const auto workflow_template = TRY(load_template_file(args.template_path));
  if (auto valid = corvane_engine::validate(workflow_template, context.hash_key); !valid) {
    return error_text(valid.error());
  }
  json::Object result;
  result.add("valid", true);
  return emit_result(context.json, json::Value(std::move(result)), "template is valid");
}

CommandResult run_simulate(const Context& context, const Simulate& args) {
  auto workflow_template = TRY(load_template_file(args.template_path));
  // Loading a definition binds it to a policy client, as run does; the walk
  // never asks it for a decision.
  NoIdsMinted no_ids;
  auto client = corvane_engine::RulesetPolicyClient::builtin(context.now, no_ids);
  if (!client) return error_text(client.error());
  auto definition = corvane_engine::load_definition(
      std::move(workflow_template), corvane_engine::LoadMode::Development,
      std::make_unique<corvane_engine::RulesetPolicyClient>(std::move(*client)), context.now,
      context.hash_key);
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
  CommandDeclaration command =
      add_command(parent, table, "simulate", "Walk a template's graph without executing anything",
                  [args](const Context& context) { return run_simulate(context, *args); });
  command.add_option("TEMPLATE", args->template_path).required();
}

}  // namespace corvanectl
