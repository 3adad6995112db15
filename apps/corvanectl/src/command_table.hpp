#pragma once
// The command table: what runs each command the parser knows, and what it
// checks first. Commands enter it as they are declared (add_command in
// cli.hpp), so a command that can be chosen has its handler from the moment it
// exists.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "command.hpp"

namespace CLI {
class App;
}  // namespace CLI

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

class CommandTable {
 public:
  struct Entry {
    const CLI::App* command;
    Handler run;
    // Checked, in this order, once the line is parsed and before the command runs.
    std::vector<TextOption> texts;
  };

  // Enters `command`, run by `handler`.
  // REQUIRES: `handler` is callable.
  void add(const CLI::App& command, Handler handler, std::vector<TextOption> texts);

  // Shows `text` atop the command's own help instead of its about, which stays
  // the short line in its parent's list of commands.
  void set_long_about(const CLI::App& command, std::string text);

  // The entry of `command`, or null when it was not entered.
  const Entry* find(const CLI::App* command) const;
  // The long about set for `command`, or null.
  const std::string* long_about(const CLI::App* command) const;

  // Limits the commands declared in full (options and handler) to those whose
  // name is one of `words`, the words of the command line; the others are
  // declared by name and about alone, which is all the help and the guess at
  // a misspelt command need. Until it is set, every command is in full.
  void set_line(std::vector<std::string> words) { line_ = std::move(words); }
  // Like set_line, but the commands the line does not name are left out of
  // the parser altogether: they, and every command under them, are declared
  // under `stand_in`, an App outside the parser's tree. That is enough to parse
  // a line that is right, for less than it costs to add them, but not to show
  // help or to explain a mistake. `stand_in` must outlive the table's use.
  void set_line(std::vector<std::string> words, CLI::App& stand_in) {
    line_ = std::move(words);
    stand_in_ = &stand_in;
  }
  // Whether the command `name` is declared in full.
  bool in_full(std::string_view name) const;
  // The App to declare the command `name` of `parent` under instead, when it
  // is left out (see set_line); null when it belongs under `parent`.
  CLI::App* stand_in_for(const CLI::App& parent, std::string_view name) const;

 private:
  std::optional<std::vector<std::string>> line_;
  CLI::App* stand_in_ = nullptr;
  std::vector<Entry> entries_;
  std::vector<std::pair<const CLI::App*, std::string>> long_abouts_;
};

}  // namespace corvanectl
