#pragma once
// The command line. Command families declare their commands and options
// through the types below, and main parses the process arguments with
// parse_command_line. Only cli.cpp includes the parser library (CLI11): each
// file that does builds its own copies of the library's validators at every
// start, and compiles the whole library again.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "command_table.hpp"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace corvanectl {

// An option being declared. Each setting returns the option, so they chain.
// One of a command whose options are left out (see CommandTable) is empty:
// its settings do nothing.
class OptionDeclaration {
 public:
  OptionDeclaration() = default;
  explicit OptionDeclaration(CLI::Option& option) : option_(&option) {}
  // The line is a usage error without it.
  OptionDeclaration& required();
  // The name of its value in the help ("OUT").
  OptionDeclaration& type_name(const char* name);
  // The environment variable read when the option is not given; one that is
  // set counts as given, even when empty.
  OptionDeclaration& envname(const char* name);
  // The help shows the variable's value at declaration as the default.
  OptionDeclaration& capture_default_str();
  // Takes one value per occurrence, even when repeatable.
  OptionDeclaration& no_extra_args();
  // Given together with `other`, a usage error naming both.
  OptionDeclaration& excludes(const OptionDeclaration& other);
  // Given without `other`, a usage error naming both.
  OptionDeclaration& needs(const OptionDeclaration& other);

 private:
  friend class CommandDeclaration;
  CLI::Option* option_ = nullptr;
};

// A command being declared: its options are added here, in the order the help
// lists them. The parser fills in the variables given, which must outlive it.
class CommandDeclaration {
 public:
  // Without `with_options`, the options added are left out.
  CommandDeclaration(CLI::App& command, std::vector<TextOption>& texts, bool with_options = true)
      : command_(&command), texts_(&texts), with_options_(with_options) {}
  CLI::App& command() const { return *command_; }

  // A positional argument when `name` has no leading dash, otherwise an option
  // with a value. Its value is a path, which may be any bytes.
  OptionDeclaration add_option(const char* name, std::string& value, const char* help = "");
  OptionDeclaration add_option(const char* name, std::optional<std::string>& value,
                               const char* help = "");
  // Repeatable; the values in command-line order.
  OptionDeclaration add_option(const char* name, std::vector<std::string>& values,
                               const char* help = "");
  // As add_option, for a value that is text: it must be UTF-8, which is
  // checked, in the order of declaration, once the line is parsed and before
  // the command runs.
  OptionDeclaration add_text_option(const char* name, std::string& value, const char* help = "");
  OptionDeclaration add_text_option(const char* name, std::optional<std::string>& value,
                                    const char* help = "");
  OptionDeclaration add_text_option(const char* name, std::vector<std::string>& values,
                                    const char* help = "");
  // A switch without a value: `value` is true when it is given.
  OptionDeclaration add_flag(const char* name, bool& value, const char* help = "");

  // Exactly one of the two options: neither, or both, is a usage error naming
  // both.
  void require_one_of(OptionDeclaration first, OptionDeclaration second);

  // Shows `text` atop the command's own help instead of its about, which stays
  // the short line in its parent's list of commands.
  void set_long_about(std::string text);

 private:
  CLI::App* command_;
  std::vector<TextOption>* texts_;
  bool with_options_;
};

// Adds the command `name` under `parent` and enters it in `table`, run by
// `handler`. Global options given after the command still reach the program.
CommandDeclaration add_command(CLI::App& parent, CommandTable& table, const char* name,
                               const char* about, Handler handler);

// Adds the command `name` under `parent` that only groups other commands
// (`policy`): one of them must follow it, and named alone it shows its help as
// a usage error. It runs nothing itself, so it has no entry in the table.
// Returns the group to declare its commands under, or null when they are not
// needed: `table` leaves out the options of the group itself (the line does
// not name it), so none of its commands can be chosen or shown.
CLI::App* add_command_group(CLI::App& parent, const CommandTable& table, const char* name,
                            const char* about);

struct Cli {
  bool json = false;
  std::optional<std::string> passphrase;
  // The chosen command, holding its parsed arguments.
  Handler run;
};

// Parses the process arguments (and the environment fallbacks of the options
// that have one). Help, version and usage errors are printed here and give the
// exit status to end with instead of a Cli: 0 for help and version, 2 for usage
// errors, for text options that are not UTF-8 and for a missing command, and 1
// when what it prints cannot be written. A usage error names the options it
// refuses but never repeats a value.
std::variant<Cli, int> parse_command_line(int argc, const char* const* argv);

}  // namespace corvanectl
