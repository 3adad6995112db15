#include "cli.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string_view>
#include <vector>

#include "commands.hpp"
#include "json/quoted.hpp"
#include "json/suggestion.hpp"
#include "output.hpp"

namespace corvanectl {
namespace {

constexpr const char* kProgramName = "corvanectl";
constexpr const char* kProgramAbout = "Corvane workflow templates and bundles";
constexpr const char* kVersion = "0.1.0";

constexpr const char* kHelpFlag = "-h,--help";
constexpr const char* kHelpText = "Print this help message and exit";

constexpr const char* kPassphraseHelp =
    "Passphrase protecting a sealed ruleset-signing key (`policy keygen` / `policy sign`). "
    "Prefer the environment variable over the flag on a shared machine \u2014 both are "
    "accepted for scriptability";

// The parser keeps one description per command and shows it both in the
// parent's list of commands and atop the command's own help. A command given
// this formatter shows its long about atop its own help instead, so the list
// stays short and the command's help says everything.
class LongAboutFormatter : public CLI::Formatter {
 public:
  explicit LongAboutFormatter(std::string long_about) : long_about_(std::move(long_about)) {}
  std::string make_description(const CLI::App*) const override { return long_about_ + "\n"; }

 private:
  std::string long_about_;
};

// The global options, which every command may be given, before or after it.
struct GlobalOptions {
  bool json = false;
  std::optional<std::string> passphrase;
};

// Declares the program: its global options and every command.
void declare(CLI::App& app, CommandTable& table, GlobalOptions& global) {
  // A command made under a parent with a help switch makes its own copy,
  // the costliest part of a command to make: the program's switch is added
  // after its commands, and add_subcommand gives one to each command that
  // needs it.
  app.set_help_flag();
  app.require_subcommand(1);
  app.fallthrough();
  for (DeclareCommand* declare_command : kCommands) declare_command(app, table);
  app.set_help_flag(kHelpFlag, kHelpText);
  app.set_version_flag("-V,--version", std::string(kProgramName) + " " + kVersion);
  // A value given to the switch would be a conversion error, whose text
  // repeats the value; refused as an override instead, it is not shown.
  app.add_flag("--json", global.json, "Emit JSON instead of human-readable text")
      ->disable_flag_override();
  OptionDeclaration(*app.add_option("--passphrase", global.passphrase, kPassphraseHelp))
      .type_name("PASSPHRASE")
      .envname("CORVANE_POLICY_PASSPHRASE");
}

// A command, with a help switch when the line may ask for its help (it names
// the command) and it did not get its parent's.
CLI::App& add_subcommand(CLI::App& parent, const CommandTable& table, const char* name,
                         const char* about) {
  CLI::App* command = parent.add_subcommand(name, about);
  // Global options may follow the command name: what a command does not know
  // falls through to its parent.
  command->fallthrough();
  if (command->get_help_ptr() == nullptr && table.declares_options_of(name)) {
    command->set_help_flag(kHelpFlag, kHelpText);
  }
  return *command;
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

// An option word as typed ("--name", "--name=value", "-x", "-xvalue"): its
// name alone, without a value joined to it.
std::string_view option_name(std::string_view word) {
  if (word.starts_with("--")) return word.substr(0, word.find('='));
  return word.substr(0, 2);
}

bool is_option_word(std::string_view word) { return word.size() > 1 && word.starts_with('-'); }

// The command under `group` that `word` most likely misspells; empty when none
// is close enough to be a fair guess.
std::string closest_command(const CLI::App& group, std::string_view word) {
  std::vector<std::string_view> names;
  for (const CLI::App* command : group.get_subcommands([](const CLI::App*) { return true; })) {
    names.push_back(command->get_name());
  }
  return std::string(json::closest_name(word, names).value_or(""));
}

// The text of a usage error. Option values never appear in it: a value may be
// a secret, and a mistyped option name (`--pasphrase`) turns the value after
// it into a stray word. So only option names are named, a stray word is only
// said to be there, and the parser's own text is kept only for the kinds of
// error whose text holds names alone.
std::string usage_error_text(const CLI::App& app, const std::vector<std::string>& args,
                             const CLI::ParseError& error) {
  // The parser keeps what it could not place per command, out of line order.
  const std::vector<std::string> by_command = app.remaining(true);
  std::vector<std::string_view> left_over;
  for (const std::string& arg : args) {
    if (std::find(by_command.begin(), by_command.end(), arg) != by_command.end()) {
      left_over.push_back(arg);
    }
  }
  const CLI::App* group = chosen_command(app);
  // A word where a command was due is a misspelt command, and what follows
  // it (options of the command meant) is no news.
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr &&
      group->get_require_subcommand_min() > 0 && !left_over.empty() &&
      !is_option_word(left_over.front())) {
    const std::string guess = closest_command(*group, left_over.front());
    return guess.empty() ? "unknown command" : "unknown command; did you mean " + guess + "?";
  }
  std::vector<std::string_view> options;
  for (const std::string_view word : left_over) {
    if (is_option_word(word)) options.push_back(option_name(word));
  }
  // An unknown option is the likeliest cause of whatever else went wrong.
  if (!options.empty()) {
    std::string text = options.size() == 1 ? "unrecognised option" : "unrecognised options";
    for (std::size_t i = 0; i < options.size(); ++i) {
      text += (i == 0 ? " " : ", ");
      // Names as typed, so shown safe for a terminal like any input text.
      text += json::escape_for_display(options[i]);
    }
    return text;
  }
  // The parser's kind names are not reliable (an ExtrasError is named after
  // its command), so the kind is told by type.
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) return "unexpected argument";
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr ||
      dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr ||
      dynamic_cast<const CLI::RequiresError*>(&error) != nullptr ||
      dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr) {
    return error.what();
  }
  // Conversion and validation errors repeat the value they refused.
  return "invalid command line";
}

// Writes what the parser produced for help, version or a usage error to the
// stream it belongs on; `status` once it is written, 1 when it cannot be.
int finish(std::FILE* stream, const std::string& text, int status) {
  if (auto written = write_text(stream, text); !written) {
    std::fprintf(stderr, "error: %s\n", written.error().c_str());
    return 1;
  }
  return status;
}

}  // namespace

OptionDeclaration& OptionDeclaration::required() {
  if (option_ == nullptr) return *this;
  option_->required();
  return *this;
}

OptionDeclaration& OptionDeclaration::type_name(const char* name) {
  if (option_ == nullptr) return *this;
  option_->type_name(name);
  return *this;
}

OptionDeclaration& OptionDeclaration::envname(const char* name) {
  if (option_ == nullptr) return *this;
  option_->envname(name);
  // The parser passes over a variable that is set but empty as if it were
  // unset. Set is given: an empty one stands for the empty text, as
  // `--option ''` does. The variable is read now, as the line is declared; a
  // value on the command line still wins.
  if (const char* value = std::getenv(name); value != nullptr && *value == '\0') {
    option_->default_val("");
  }
  return *this;
}

OptionDeclaration& OptionDeclaration::capture_default_str() {
  if (option_ == nullptr) return *this;
  option_->capture_default_str();
  return *this;
}

OptionDeclaration& OptionDeclaration::no_extra_args() {
  if (option_ == nullptr) return *this;
  option_->allow_extra_args(false);
  return *this;
}

OptionDeclaration& OptionDeclaration::excludes(const OptionDeclaration& other) {
  if (option_ == nullptr || other.option_ == nullptr) return *this;
  option_->excludes(other.option_);
  other.option_->excludes(option_);
  return *this;
}

OptionDeclaration& OptionDeclaration::needs(const OptionDeclaration& other) {
  if (option_ == nullptr || other.option_ == nullptr) return *this;
  option_->needs(other.option_);
  return *this;
}

void CommandDeclaration::require_one_of(OptionDeclaration first, OptionDeclaration second) {
  if (first.option_ == nullptr || second.option_ == nullptr) return;
  first.excludes(second);
  // Runs once the whole line is parsed, and only for the command chosen; what
  // it throws is a usage error like the parser's own.
  command_->final_callback([first = first.option_, second = second.option_] {
    if (first->count() == 0 && second->count() == 0) {
      throw CLI::RequiredError(first->get_name() + " or " + second->get_name());
    }
  });
}

OptionDeclaration CommandDeclaration::add_option(const char* name, std::string& value,
                                                 const char* help) {
  if (!with_options_) return OptionDeclaration();
  return OptionDeclaration(*command_->add_option(name, value, help));
}

OptionDeclaration CommandDeclaration::add_option(const char* name,
                                                 std::optional<std::string>& value,
                                                 const char* help) {
  if (!with_options_) return OptionDeclaration();
  return OptionDeclaration(*command_->add_option(name, value, help));
}

OptionDeclaration CommandDeclaration::add_option(const char* name, std::vector<std::string>& values,
                                                 const char* help) {
  if (!with_options_) return OptionDeclaration();
  return OptionDeclaration(*command_->add_option(name, values, help));
}

OptionDeclaration CommandDeclaration::add_text_option(const char* name, std::string& value,
                                                      const char* help) {
  if (with_options_) texts_->emplace_back(name, value);
  return add_option(name, value, help);
}

OptionDeclaration CommandDeclaration::add_text_option(const char* name,
                                                      std::optional<std::string>& value,
                                                      const char* help) {
  if (with_options_) texts_->emplace_back(name, value);
  return add_option(name, value, help);
}

OptionDeclaration CommandDeclaration::add_text_option(const char* name,
                                                      std::vector<std::string>& values,
                                                      const char* help) {
  if (with_options_) texts_->emplace_back(name, values);
  return add_option(name, values, help);
}

OptionDeclaration CommandDeclaration::add_flag(const char* name, bool& value, const char* help) {
  if (!with_options_) return OptionDeclaration();
  CLI::Option& option = *command_->add_flag(name, value, help);
  option.disable_flag_override();
  return OptionDeclaration(option);
}

void CommandDeclaration::set_long_about(std::string text) {
  command_->formatter(std::make_shared<LongAboutFormatter>(std::move(text)));
}

CommandDeclaration add_command(CLI::App& parent, CommandTable& table, const char* name,
                               const char* about, Handler handler) {
  CLI::App& command = add_subcommand(parent, table, name, about);
  CommandTable::Entry& entry = table.add(command, std::move(handler));
  return CommandDeclaration(command, entry.texts, table.declares_options_of(name));
}

CLI::App* add_command_group(CLI::App& parent, const CommandTable& table, const char* name,
                            const char* about) {
  CLI::App& group = add_subcommand(parent, table, name, about);
  group.require_subcommand(1);
  return table.declares_options_of(name) ? &group : nullptr;
}

std::variant<Cli, int> parse_command_line(int argc, const char* const* argv) {
  // What the parser fills in (the global options, and the arguments each
  // handler holds) outlives it.
  CommandTable table;
  GlobalOptions global;
  CLI::App app(kProgramAbout, kProgramName);
  // Declaring every command's options is most of the work of a start: only
  // the commands the line names get theirs, which the parse of that line and
  // the help it asks for are all that need.
  table.declare_options_only_for(std::vector<std::string>(argv + 1, argv + argc));
  declare(app, table, global);

  // With nothing to do, show what can be done at that level, as a usage error.
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return finish(stderr, app.help(), 2);
  if (const CLI::App* group = bare_group(app, args)) {
    // Named from the program down, as the parser names it for `policy --help`.
    return finish(stderr, group->help(app.get_name()), 2);
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    // Help or version: the parser prints the one asked for.
    std::ostringstream out;
    std::ostringstream err;
    app.exit(e, out, err);
    return finish(stdout, out.str(), 0);
  } catch (const CLI::ParseError& e) {
    std::string text = "error: " + usage_error_text(app, args, e) + "\n";
    if (const CLI::Option* help = app.get_help_ptr()) {
      text += "Run with " + help->get_name() + " for more information.\n";
    }
    return finish(stderr, text, 2);
  }

  const CLI::App* chosen = chosen_command(app);
  const CommandTable::Entry* command = table.find(chosen);
  if (command == nullptr) {
    // Every command that can end a line is added with its handler, and groups
    // need a command after them; the tests walk the whole tree for this.
    std::fprintf(stderr, "corvanectl: internal error: no handler for %s\n",
                 chosen->get_name().c_str());
    std::abort();
  }

  if (const char* option = non_utf8_text(global, *command)) {
    return finish(stderr, std::string("error: invalid UTF-8 in the value of ") + option + "\n", 2);
  }
  return Cli{global.json, std::move(global.passphrase), command->run};
}

}  // namespace corvanectl
