#pragma once
// The command table: every command the program declares, with its options,
// what runs it and what it checks first, as plain data, from which the
// parser (CLI11) is built.
// Commands enter it as they are declared (add_command in cli.hpp), so a
// command that can be chosen has its handler from the moment it exists.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "command.hpp"

namespace corvanectl {

// Runs one command. It holds the arguments the parser filled in for it.
using Handler = std::function<CommandResult(const Context& context)>;

// An option whose value is text, which must be UTF-8, unlike a path, which may
// be any bytes. It refers to the variable the parser fills in, which must
// outlive it.
class TextOption {
 public:
  TextOption(const char* name, const std::string& value) : name_(name), value_(&value) {}
  TextOption(const char* name, const std::optional<std::string>& value)
      : name_(name), value_(&value) {}
  TextOption(const char* name, const std::vector<std::string>& values)
      : name_(name), value_(&values) {}

  // The option as written on the command line ("--title").
  const char* name() const { return name_; }
  // Whether every value given is valid UTF-8; an option not given is.
  bool is_valid() const;

 private:
  const char* name_;
  std::variant<const std::string*, const std::optional<std::string>*,
               const std::vector<std::string>*>
      value_;
};

// The variable a parser fills in for an option: a switch, one value, one
// value or none, or the values of every occurrence in line order.
using OptionTarget = std::variant<bool*, std::string*, std::optional<std::string>*,
                                  std::vector<std::string>*>;

// An option or positional argument as declared.
struct DeclaredOption {
  // "--out" for an option, "TEMPLATE" (no leading dash) for a positional.
  const char* name;
  OptionTarget target;
  const char* help = "";
  // The name of its value in the help ("OUT"); null for the parser's own.
  const char* type_name = nullptr;
  // The environment variable read when the option is not given; null for none.
  const char* envname = nullptr;
  bool required = false;
  // The help shows the variable's value at declaration as the default.
  bool capture_default = false;
  // A repeatable option may take several values after one occurrence.
  bool extra_args = true;

  bool positional() const { return name[0] != '-'; }
};

// A command as declared: the program itself, a group of commands (`policy`),
// or a command that runs.
struct DeclaredCommand {
  const char* name;
  const char* about;
  // Shown atop the command's own help instead of `about`, which stays the
  // short line in its parent's list of commands; empty for none.
  std::string long_about = {};
  // A group needs one of its commands after it and runs nothing itself.
  bool group = false;
  // Declared with its options and handler, not by name and about alone.
  bool in_full = false;
  std::vector<DeclaredOption> options = {};
  Handler run = {};
  // Checked, in this order, once the line is parsed and before the command runs.
  std::vector<TextOption> texts = {};
  std::vector<std::unique_ptr<DeclaredCommand>> commands = {};

  // The command directly under this one named `word`, or null.
  const DeclaredCommand* find(std::string_view word) const;
};

class CommandTable {
 public:
  CommandTable();

  // The program: its global options and the commands under it. Its name and
  // about are empty until the program sets them.
  DeclaredCommand& root() { return *root_; }
  const DeclaredCommand& root() const { return *root_; }

  // Limits the commands declared in full (options and handler) to those whose
  // name is one of `words`, the words of the command line; the others are
  // declared by name and about alone, which is all the help and the guess at
  // a misspelt command need. Until it is set, every command is in full.
  void set_line(std::vector<std::string> words) { line_ = std::move(words); }
  // Whether the command `name` is declared in full.
  bool in_full(std::string_view name) const;

 private:
  std::unique_ptr<DeclaredCommand> root_;
  std::optional<std::vector<std::string>> line_;
};

}  // namespace corvanectl
