// validate and simulate: what a template file holds, checked or walked.

#include <memory>
#include <string>

#include "cli.hpp"
#include "commands.hpp"
#include "corvane_engine/validate.hpp"
#include "error_text.hpp"
#include "output.hpp"
#include "template_file.hpp"
#include "tessil_error/try.hpp"

namespace corvanectl {
namespace {

struct Validate {
  std::string template_path;
};
struct Simulate {
  std::string template_path;
};

CommandResult run_validate(const Context& context, const Validate& args) {
  const auto workflow_template = TRY(load_template_file(args.template_path));
  if (auto valid = corvane_engine::validate(workflow_template); !valid) {
    return error_text(valid.error());
  }
  json::Object result;
  result.add("valid", true);
  return emit_result(context.json, json::Value(std::move(result)), "template is valid");
}

CommandResult run_simulate(const Context& /*context*/, const Simulate& /*args*/) {
  return unavailable("simulate");
}

}  // namespace

void declare_validate_command(CLI::App& app, CommandTable& table) {
  const auto args = std::make_shared<Validate>();
  CommandDeclaration command = add_command(
      app, table, "validate", "Validate a workflow template JSON file (schema + graph rules)",
      [args](const Context& context) { return run_validate(context, *args); });
  command.add_option("TEMPLATE", args->template_path).required();
}

void declare_simulate_command(CLI::App& app, CommandTable& table) {
  const auto args = std::make_shared<Simulate>();
  CommandDeclaration command =
      add_command(app, table, "simulate", "Walk a template's graph without executing anything",
                  [args](const Context& context) { return run_simulate(context, *args); });
  command.add_option("TEMPLATE", args->template_path).required();
}

}  // namespace corvanectl
