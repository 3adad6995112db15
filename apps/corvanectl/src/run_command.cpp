// run: start an instance of a template and run it through the engine.

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli.hpp"
#include "commands.hpp"
#include "corvane_contracts/instance.hpp"
#include "corvane_engine/definition.hpp"
#include "corvane_engine/engine.hpp"
#include "corvane_engine/saved_instance.hpp"
#include "definition_file.hpp"
#include "error_text.hpp"
#include "facts.hpp"
#include "files.hpp"
#include "instance_file.hpp"
#include "json/quoted.hpp"
#include "ruleset_source.hpp"
#include "run_report.hpp"
#include "tessil_error/try.hpp"

namespace corvanectl {
namespace {

constexpr const char* kRunAbout = "Start an instance and run it through the engine for real";
constexpr const char* kRunLongAbout =
    "Start an instance and run it through the engine for real.\n\n"
    "Unlike `simulate`, this enters every step: `PolicyCheck` steps are evaluated against the "
    "ruleset in force, high-risk steps park the instance at `waiting_for_approval`, and adapter "
    "actions are queued (not executed \u2014 execution belongs to a worker that does not exist "
    "yet).";

// The options of run, filled by the parser through declare_run_command and read by run_run.
struct Run {
  DefinitionArgs definition;
  std::string title = "corvanectl-run";
  std::vector<std::string> facts;  // "key=value", in command-line order
  RulesetArgs ruleset;
  // Where the instance is written; when unset, nothing is saved and none of the file checks are
  // made.
  std::optional<std::string> save;
  // Lets --save replace a file that holds a saved instance or that its owner may not write.
  bool force = false;
};

// What stands at the --save path must not be lost without being asked for:
// a saved instance is replaced only with --force.
std::expected<void, std::string> refuse_replacing_instance(const Run& args) {
  // A path that holds no readable saved instance is free to write; --force skips the read
  // entirely.
  if (args.force || !read_instance_file(*args.save, InstanceUse::Read)) return {};
  return std::unexpected(json::escape_for_display(*args.save) +
                         ": holds a saved instance; give --force to replace it");
}

CommandResult run_run(const Context& context, const Run& args) {
  // The output must not name any file read as input: the definition's files, and the ruleset file,
  // trust store and pin.
  if (args.save) {
    std::vector<std::string> inputs = args.definition.files();
    for (std::string& name : args.ruleset.files()) inputs.push_back(std::move(name));
    TRY(refuse_output_over_inputs(*args.save, inputs));
  }
  // An instance file is a regular file; a device named by --save gets no lock
  // file made beside it.
  if (struct stat status{};
      args.save && ::stat(args.save->c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    // Only a path that exists and is not a regular file is refused here; a path that does not
    // exist passes and is created later.
    return std::unexpected(FileError::not_regular(*args.save).message());
  }
  // Facts are parsed before any ruleset, service or definition is read, so a malformed fact fails
  // before any of them is touched.
  auto facts = TRY(parse_facts(args.facts));
  tessil_contracts::IdSource& ids = TRY(context.ids.source());
  auto in_force = TRY(ruleset_in_force(context, ids, args.ruleset));
  // policy_line has to run now, because in_force.client is moved into the definition below;
  // in_force.source stays usable for saving.
  std::string heading = policy_line(in_force) + "\n";
  std::optional<corvane_engine::SavedInstance> to_save;
  // The definition (the template and its graph) is let go once the instance
  // has run, before the report is written.
  auto instance = [&]() -> std::expected<corvane_contracts::WorkflowInstance, std::string> {
    const auto definition =
        TRY(load_definition_file(context, args.definition, std::move(in_force.client)));
    heading += mode_line(args.definition, definition) + "\n";
    auto started = corvane_engine::start_instance(definition, args.title, std::move(facts),
                                                  context.now, ids);
    if (!started) return error_text(started.error());
    if (args.save) {
      // The saved form is built while the definition is still alive, and it records the ruleset's
      // source beside the started instance.
      auto saved = corvane_engine::saved_instance(definition, in_force.source, *started);
      if (!saved) return error_text(saved.error());
      to_save = std::move(*saved);
    }
    return std::move(*started);
  }();
  // An error from loading, starting or building the saved form ends the command before anything is
  // written.
  if (!instance) return std::unexpected(std::move(instance).error());
  if (to_save) {
    // Not in the middle of an instance command's change of the same file.
    const FileLock lock = TRY(lock_beside(*args.save, "instance"));
    // The replace check is repeated under the lock, so a saved instance written by another command
    // after the earlier checks is still seen.
    TRY(refuse_replacing_instance(args));
    // A file its owner may not write is replaced only with --force.
    TRY(check_replaceable(*args.save,
                          args.force ? ReadOnlyFile::Replace : ReadOnlyFile::Refuse));
    TRY(write_instance_file(*args.save, *to_save));
  }
  auto printed = print_instance(context, *instance, heading);
  // Once the file is written, a failure to print the report becomes
  // Outcome::ChangeSavedReportFailed rather than an error.
  return to_save ? report_saved_change(std::move(printed)) : printed;
}

}  // namespace

void declare_run_command(CLI::App& parent, CommandTable& table) {
  // The arguments live in a shared pointer captured by the command callback, so the option
  // bindings stay valid until the command runs.
  const auto args = std::make_shared<Run>();
  CommandDeclaration command =
      add_command(parent, table, "run", kRunAbout,
                  [args](const Context& context) { return run_run(context, *args); });
  command.set_long_about(kRunLongAbout);
  command
      .add_option("TEMPLATE", args->definition.template_path,
                  "Template JSON, or a signed bundle when `--publisher-key` is given. A "
                  "signed bundle too when `--publisher-trust-store` is")
      .required();
  declare_publisher_options(command, args->definition);
  command.add_text_option("--title", args->title, "Instance title")
      .type_name("TITLE")
      .capture_default_str();
  declare_fact_option(command, args->facts);
  declare_ruleset_options(command, args->ruleset);
  command
      .add_option("--save", args->save,
                  "Also write the instance to this file (mode 0600), with what it was started "
                  "from, so that the `instance` commands can take it on from its wait")
      .type_name("FILE");
  command.add_flag("--force", args->force,
                   "Let --save replace a file that already holds a saved instance, or one its "
                   "owner may not write");
}

}  // namespace corvanectl
