#pragma once
// The command table: what runs each command the parser knows, and what it
// checks first. Commands enter it as they are declared (add_command in
// cli.hpp), so a command that can be chosen has its handler from the moment it
// exists.

#include <deque>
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
    // Checked, in this order, once the line is parsed and before the command
    // runs; its declaration adds them (CommandDeclaration::add_text_option).
    std::vector<TextOption> texts;
  };

  // Enters `command`, run by `handler`. The entry stays where it is while
  // others are added.
  // REQUIRES: `handler` is callable.
  Entry& add(const CLI::App& command, Handler handler);

  // The entry of `command`, or null when it was not entered.
  const Entry* find(const CLI::App* command) const;

  // From now on, only commands named among `words` (the line to parse) get
  // their options declared; the others keep their name and about text, for
  // the lists of commands in help and usage errors. A command can only be
  // chosen by its name, so the one the line chooses always has them.
  void declare_options_only_for(std::vector<std::string> words) { words_ = std::move(words); }
  // Whether the command `name` gets its options declared.
  bool declares_options_of(std::string_view name) const;

 private:
  std::deque<Entry> entries_;
  // The line's words; none when every command gets its options.
  std::optional<std::vector<std::string>> words_;
};

}  // namespace corvanectl
