#include "cli.hpp"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <vector>

#include "commands.hpp"

namespace corvanectl {
namespace {

constexpr const char* kVersion = "0.1.0";

constexpr const char* kPassphraseHelp =
    "Passphrase protecting a sealed ruleset-signing key (`policy keygen` / `policy sign`). "
    "Prefer the environment variable over the flag on a shared machine \u2014 both are "
    "accepted for scriptability";

// The parser keeps one description per command and shows it both in the
// parent's list of commands and atop the command's own help. A command given a
// long about in the table shows that atop its own help instead, so the list
// stays short and the command's help says everything.
class LongAboutFormatter : public CLI::Formatter {
 public:
  explicit LongAboutFormatter(const CommandTable& table) : table_(table) {}
  std::string make_description(const CLI::App* app) const override {
    const std::string* long_about = table_.long_about(app);
    if (long_about == nullptr) return CLI::Formatter::make_description(app);
    return *long_about + "\n";
  }

 private:
  const CommandTable& table_;
};

CLI::App& add_subcommand(CLI::App& parent, const char* name, const char* about) {
  CLI::App* command = parent.add_subcommand(name, about);
  // Global options may follow the command name: what a command does not know
  // falls through to its parent.
  command->fallthrough();
  return *command;
}

// The global options, which every command may be given, before or after it.
struct GlobalOptions {
  bool json = false;
  std::optional<std::string> passphrase;
};

void declare(CLI::App& app, CommandTable& table, GlobalOptions& global) {
  // Set before any command is added: commands share their parent's formatter.
  app.formatter(std::make_shared<LongAboutFormatter>(table));
  app.set_version_flag("-V,--version", std::string("corvanectl ") + kVersion);
  app.require_subcommand(1);
  app.fallthrough();
  app.add_flag("--json", global.json, "Emit JSON instead of human-readable text");
  app.add_option("--passphrase", global.passphrase, kPassphraseHelp)
      ->type_name("PASSPHRASE")
      ->envname("CORVANE_POLICY_PASSPHRASE");
  for (DeclareCommand* declare_command : kCommands) declare_command(app, table);
}

// The command a group named alone stands for, to show its help; null for
// every other line.
const CLI::App* bare_group(const CLI::App& app, const std::vector<std::string>& args) {
  if (args.size() != 1) return nullptr;
  for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
    if (command->check_name(args[0]) && command->get_require_subcommand_min() > 0) return command;
  }
  return nullptr;
}

// The command the line chose: the innermost one parsed.
const CLI::App* chosen_command(const CLI::App& app) {
  const CLI::App* command = &app;
  while (!command->get_subcommands().empty()) command = command->get_subcommands().front();
  return command;
}

// Texts (unlike paths) must be UTF-8: names the first text option, global
// ones first, whose value is not; null when all are.
const char* non_utf8_text(const GlobalOptions& global, const CommandTable::Entry& command) {
  if (const TextOption passphrase("--passphrase", global.passphrase); !passphrase.is_valid()) {
    return passphrase.name();
  }
  for (const TextOption& text : command.texts) {
    if (!text.is_valid()) return text.name();
  }
  return nullptr;
}

}  // namespace

OptionDeclaration& OptionDeclaration::required() {
  option_->required();
  return *this;
}

OptionDeclaration& OptionDeclaration::type_name(const char* name) {
  option_->type_name(name);
  return *this;
}

OptionDeclaration& OptionDeclaration::envname(const char* name) {
  option_->envname(name);
  return *this;
}

OptionDeclaration& OptionDeclaration::capture_default_str() {
  option_->capture_default_str();
  return *this;
}

OptionDeclaration& OptionDeclaration::no_extra_args() {
  option_->allow_extra_args(false);
  return *this;
}

OptionDeclaration CommandDeclaration::add_option(const char* name, std::string& value,
                                                 const char* help) {
  return OptionDeclaration(*command_->add_option(name, value, help));
}

OptionDeclaration CommandDeclaration::add_option(const char* name,
                                                 std::optional<std::string>& value,
                                                 const char* help) {
  return OptionDeclaration(*command_->add_option(name, value, help));
}

OptionDeclaration CommandDeclaration::add_option(const char* name, std::vector<std::string>& values,
                                                 const char* help) {
  return OptionDeclaration(*command_->add_option(name, values, help));
}

CommandDeclaration add_command(CLI::App& parent, CommandTable& table, const char* name,
                               const char* about, Handler handler, std::vector<TextOption> texts) {
  CLI::App& command = add_subcommand(parent, name, about);
  table.add(command, std::move(handler), std::move(texts));
  return CommandDeclaration(command);
}

CLI::App& add_command_group(CLI::App& parent, const char* name, const char* about) {
  CLI::App& group = add_subcommand(parent, name, about);
  group.require_subcommand(1);
  return group;
}

std::variant<Cli, int> parse_command_line(int argc, const char* const* argv) {
  // The table outlives the parser, whose formatter reads it.
  CommandTable table;
  CLI::App app("Corvane workflow templates and bundles", "corvanectl");
  GlobalOptions global;
  declare(app, table, global);

  // With nothing to do, show what can be done at that level, as a usage error.
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::cerr << app.help();
    return 2;
  }
  if (const CLI::App* group = bare_group(app, args)) {
    // Named from the program down, as the parser names it for `policy --help`.
    std::cerr << group->help(app.get_name());
    return 2;
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return status == 0 ? 0 : 2;
  }

  const CLI::App* chosen = chosen_command(app);
  const CommandTable::Entry* entry = table.find(chosen);
  if (entry == nullptr) {
    // Every command that can end a line is added with its handler, and groups
    // need a command after them; the tests walk the whole tree for this.
    std::cerr << "corvanectl: internal error: no handler for " << chosen->get_name() << "\n";
    std::abort();
  }

  if (const char* option = non_utf8_text(global, *entry)) {
    std::cerr << "error: invalid UTF-8 in the value of " << option << "\n";
    return 2;
  }
  return Cli{global.json, std::move(global.passphrase), entry->run};
}

}  // namespace corvanectl
