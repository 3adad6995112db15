// instance: show, verify and take on an instance that `run --save` wrote:
// complete its task, decide its approval, fire its timer, or cancel it. Each
// change holds the file's lock from reading to writing, and checks the saved
// instance before and after, so the chain grows across calls and two
// operators acting at once cannot both win.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli.hpp"
#include "commands.hpp"
#include "corvane_engine/engine.hpp"
#include "corvane_engine/saved_instance.hpp"
#include "definition_file.hpp"
#include "error_text.hpp"
#include "files.hpp"
#include "instance_file.hpp"
#include "json/quoted.hpp"
#include "output.hpp"
#include "ruleset_source.hpp"
#include "run_report.hpp"
#include "tessil_error/try.hpp"

namespace corvanectl {
namespace {

using corvane_contracts::WorkflowInstance;
using corvane_engine::EngineError;
using corvane_engine::SavedInstance;
using corvane_engine::WorkflowDefinition;

constexpr const char* kFileHelp = "The instance file `run --save` wrote";

// What a saved instance was started from, for the commands that load no
// definition of their own.
std::string started_from(const SavedInstance& saved) {
  std::optional<std::string> publisher;
  if (saved.publisher) publisher = json::escape_for_display(*saved.publisher);
  return mode_line(saved.mode, publisher) +
         "\nruleset at start: " + json::escape_for_display(saved.ruleset_source) + "\n";
}

template <typename Id>
std::expected<Id, std::string> parse_id(std::string_view what, const std::string& text) {
  auto id = Id::parse(text);
  if (!id) {
    return std::unexpected(std::string(what) + " '" + json::escape_for_display(text) +
                           "' is not an id: " + id.error());
  }
  return std::move(*id);
}

std::expected<void, std::string> verified(std::expected<void, EngineError> check) {
  if (!check) return error_text(check.error());
  return {};
}

// --- show --------------------------------------------------------------------

struct Show {
  std::string file;
};

CommandResult run_show(const Context& context, const Show& args) {
  const SavedInstance saved = TRY(read_instance_file(args.file, InstanceUse::Read));
  // A file that does not hold together is not reported: its status, edited
  // by hand, would stand under "audit chain verified: true".
  TRY(verified(corvane_engine::verify_instance(saved.instance)));
  return print_instance(context, saved.instance, started_from(saved));
}

// --- verify ------------------------------------------------------------------

struct Verify {
  std::string file;
  std::optional<std::string> template_path;
  DefinitionArgs definition;
};

CommandResult run_verify(const Context& context, Verify args) {
  const SavedInstance saved = TRY(read_instance_file(args.file, InstanceUse::Read));
  const WorkflowInstance& instance = saved.instance;
  if (args.template_path) {
    args.definition.template_path = *args.template_path;
    tessil_contracts::IdSource& ids = TRY(context.ids.source());
    // Nothing is evaluated: any client will do.
    auto client = corvane_engine::RulesetPolicyClient::builtin(context.now, ids);
    if (!client) return error_text(client.error());
    const auto definition = TRY(load_definition_file(
        context, args.definition,
        std::make_unique<corvane_engine::RulesetPolicyClient>(std::move(*client))));
    TRY(verified(corvane_engine::verify_instance(saved, definition)));
  } else {
    TRY(verified(corvane_engine::verify_instance(instance)));
  }
  const std::string head = instance.transitions.back().hash.to_string();
  const std::string status(corvane_contracts::kInstanceStatusNames.json_name(instance.status));
  json::Object result;
  result.add("instance_id", instance.instance_id.to_json())
      .add("status", json::Value(status))
      .add("transitions", json::Value::unsigned_integer(instance.transitions.size()))
      .add("chain_head", json::Value(head))
      .add("template_hash", json::Value(saved.template_hash.to_string()))
      .add("template_checked", json::Value(args.template_path.has_value()));
  std::string human = "instance " + instance.instance_id.to_string() + " verifies: " +
                      std::to_string(instance.transitions.size()) + " transitions, status " +
                      status + "\nchain head: " + head;
  human += "\ntemplate: " + saved.template_hash.to_string() +
           (args.template_path ? " (matches)" : " (not checked: no --template given)");
  return emit_result(context.json, json::Value(std::move(result)), human);
}

// --- the changes -------------------------------------------------------------

// Reads the file under its lock, lets `change` make the new instance out of
// the saved one (which it may take), checks it and writes it back before
// letting go. `change` also sets the report's heading.
using Change = std::function<std::expected<WorkflowInstance, std::string>(SavedInstance& saved,
                                                                           std::string& heading)>;

CommandResult change_instance(const Context& context, const std::string& file,
                              const Change& change) {
  const FileLock lock = TRY(lock_beside(file, "instance"));
  SavedInstance saved = TRY(read_instance_file(file, InstanceUse::Change));
  std::string heading;
  saved.instance = TRY(change(saved, heading));
  TRY(verified(corvane_engine::verify_instance(saved.instance)));
  TRY(write_instance_file(file, saved));
  return report_saved_change(print_instance(context, saved.instance, heading));
}

// The definition and ruleset options of the changes that take the flow on.
struct Resume {
  std::string file;
  std::string by;
  DefinitionArgs definition;
  RulesetArgs ruleset;
};

using Operation = std::function<std::expected<WorkflowInstance, EngineError>(
    const WorkflowDefinition& definition, WorkflowInstance instance,
    tessil_contracts::IdSource& ids)>;

CommandResult resume(const Context& context, const Resume& args, const Operation& operation) {
  std::vector<std::string> inputs = args.definition.files();
  for (std::string& name : args.ruleset.files()) inputs.push_back(std::move(name));
  TRY(refuse_output_over_inputs(args.file, inputs));
  return change_instance(
      context, args.file,
      [&](SavedInstance& saved, std::string& heading) -> std::expected<WorkflowInstance, std::string> {
        tessil_contracts::IdSource& ids = TRY(context.ids.source());
        auto in_force = TRY(ruleset_in_force(context, ids, args.ruleset));
        heading = policy_line(in_force) + "\n";
        const auto definition =
            TRY(load_definition_file(context, args.definition, std::move(in_force.client)));
        heading += mode_line(args.definition, definition) + "\n";
        TRY(verified(corvane_engine::verify_instance(saved, definition)));
        auto changed = operation(definition, std::move(saved.instance), ids);
        if (!changed) return error_text(changed.error());
        return std::move(*changed);
      });
}

std::expected<void, std::string> check_by(const std::string& by) {
  if (by.empty()) return std::unexpected("--by must name who acts");
  return {};
}

struct Complete {
  Resume resume;
  std::string task_id;
};

CommandResult run_complete(const Context& context, const Complete& args) {
  TRY(check_by(args.resume.by));
  const auto task = TRY(parse_id<corvane_contracts::TaskId>("TASK_ID", args.task_id));
  return resume(context, args.resume,
                [&](const WorkflowDefinition& definition, WorkflowInstance instance,
                    tessil_contracts::IdSource& ids) {
                  return corvane_engine::complete_task(definition, std::move(instance), task,
                                                       args.resume.by, context.now, ids);
                });
}

struct Decide {
  Resume resume;
  std::string approval_id;
};

CommandResult run_decide(const Context& context, const Decide& args,
                         corvane_engine::Verdict verdict) {
  TRY(check_by(args.resume.by));
  const auto approval =
      TRY(parse_id<corvane_contracts::ApprovalId>("APPROVAL_ID", args.approval_id));
  return resume(context, args.resume,
                [&](const WorkflowDefinition& definition, WorkflowInstance instance,
                    tessil_contracts::IdSource& ids) {
                  return corvane_engine::decide_approval(definition, std::move(instance), approval,
                                                         verdict, args.resume.by, context.now, ids);
                });
}

CommandResult run_fire_timer(const Context& context, const Resume& args) {
  return resume(context, args,
                [&](const WorkflowDefinition& definition, WorkflowInstance instance,
                    tessil_contracts::IdSource& ids) {
                  return corvane_engine::fire_timer(definition, std::move(instance), context.now,
                                                    ids);
                });
}

struct Cancel {
  std::string file;
  std::string by;
  std::string reason;
};

CommandResult run_cancel(const Context& context, const Cancel& args) {
  TRY(check_by(args.by));
  return change_instance(
      context, args.file,
      [&](SavedInstance& saved, std::string& heading) -> std::expected<WorkflowInstance, std::string> {
        heading = started_from(saved);
        TRY(verified(corvane_engine::verify_instance(saved.instance)));
        auto cancelled = corvane_engine::cancel_instance(std::move(saved.instance), args.by,
                                                         args.reason, context.now);
        if (!cancelled) return error_text(cancelled.error());
        return std::move(*cancelled);
      });
}

// --- declarations ------------------------------------------------------------

void add_file(CommandDeclaration& command, std::string& file) {
  command.add_option("FILE", file, kFileHelp).required();
}

void add_by(CommandDeclaration& command, std::string& by, const char* help) {
  command.add_text_option("--by", by, help).type_name("NAME").required();
}

// --template and the options of `run` that load the definition and its ruleset.
void add_resume_options(CommandDeclaration& command, Resume& args) {
  command
      .add_option("--template", args.definition.template_path,
                  "The template the instance was started from, or its signed bundle with "
                  "`--publisher-trust-store` or `--publisher-key`; one of another hash is refused")
      .type_name("TEMPLATE")
      .required();
  declare_publisher_options(command, args.definition);
  declare_ruleset_options(command, args.ruleset);
}

void declare_show(CLI::App& instance, CommandTable& table) {
  const auto args = std::make_shared<Show>();
  CommandDeclaration command = add_command(
      instance, table, "show", "Print the report of a saved instance, as `run` printed it",
      [args](const Context& context) { return run_show(context, *args); });
  add_file(command, args->file);
}

void declare_verify(CLI::App& instance, CommandTable& table) {
  const auto args = std::make_shared<Verify>();
  CommandDeclaration command = add_command(
      instance, table, "verify",
      "Check a saved instance: its hash chain, that its records hold together, and with "
      "--template that it was started from that template",
      [args](const Context& context) { return run_verify(context, *args); });
  add_file(command, args->file);
  const OptionDeclaration template_option =
      command
          .add_option("--template", args->template_path,
                      "Also check the instance against this template (or its signed bundle with "
                      "`--publisher-trust-store` or `--publisher-key`)")
          .type_name("TEMPLATE");
  // Without a template they would check nothing.
  for (OptionDeclaration option : declare_publisher_options(command, args->definition)) {
    option.needs(template_option);
  }
}

void declare_complete(CLI::App& instance, CommandTable& table) {
  const auto args = std::make_shared<Complete>();
  CommandDeclaration command = add_command(
      instance, table, "complete",
      "Complete the task the instance waits for, and run it on to its next wait or its end",
      [args](const Context& context) { return run_complete(context, *args); });
  add_file(command, args->resume.file);
  command.add_option("TASK_ID", args->task_id, "The open task's id, as the report lists it")
      .required();
  add_by(command, args->resume.by, "Who completed the task; kept in the audit chain");
  add_resume_options(command, args->resume);
}

void declare_decide(CLI::App& instance, CommandTable& table, const char* name, const char* about,
                    corvane_engine::Verdict verdict) {
  const auto args = std::make_shared<Decide>();
  CommandDeclaration command = add_command(
      instance, table, name, about,
      [args, verdict](const Context& context) { return run_decide(context, *args, verdict); });
  add_file(command, args->resume.file);
  command
      .add_option("APPROVAL_ID", args->approval_id,
                  "The pending approval's id, as the report lists it")
      .required();
  add_by(command, args->resume.by, "Who decided; kept in the audit chain");
  add_resume_options(command, args->resume);
}

void declare_fire_timer(CLI::App& instance, CommandTable& table) {
  const auto args = std::make_shared<Resume>();
  CommandDeclaration command = add_command(
      instance, table, "fire-timer",
      "Fire the timer the instance waits at, once it is due, and run the instance on",
      [args](const Context& context) { return run_fire_timer(context, *args); });
  add_file(command, args->file);
  add_resume_options(command, *args);
}

void declare_cancel(CLI::App& instance, CommandTable& table) {
  const auto args = std::make_shared<Cancel>();
  CommandDeclaration command = add_command(
      instance, table, "cancel",
      "Cancel an instance that has not ended, with its open tasks, pending approvals and queued "
      "actions",
      [args](const Context& context) { return run_cancel(context, *args); });
  add_file(command, args->file);
  add_by(command, args->by, "Who cancels; kept in the audit chain");
  command.add_text_option("--reason", args->reason, "Why; kept in the audit chain")
      .type_name("TEXT");
}

}  // namespace

void declare_instance_commands(CLI::App& parent, CommandTable& table) {
  CLI::App* group = add_command_group(
      parent, table, "instance",
      "Show, verify and take on an instance saved by `run --save`: complete its tasks, decide "
      "its approvals, fire its timers, cancel it");
  if (group == nullptr) return;
  CLI::App& instance = *group;
  declare_show(instance, table);
  declare_verify(instance, table);
  declare_complete(instance, table);
  declare_decide(instance, table, "approve",
                 "Approve the pending approval the instance waits at, and run it on",
                 corvane_engine::Verdict::Approve);
  declare_decide(instance, table, "reject",
                 "Reject the pending approval the instance waits at: the instance fails",
                 corvane_engine::Verdict::Reject);
  declare_fire_timer(instance, table);
  declare_cancel(instance, table);
}

}  // namespace corvanectl
