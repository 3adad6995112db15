#include "command_table.hpp"

#include <CLI/CLI.hpp>
#include <cassert>

#include "json/utf8.hpp"

namespace corvanectl {
namespace {

CLI::App* add_subcommand(CLI::App& parent, const char* name, const char* about) {
  CLI::App* command = parent.add_subcommand(name, about);
  // Global options may follow the command name: what a command does not know
  // falls through to its parent.
  command->fallthrough();
  return command;
}

struct IsValidText {
  bool operator()(const std::string* value) const { return json::utf8::is_valid(*value); }
  bool operator()(const std::optional<std::string>* value) const {
    return !*value || json::utf8::is_valid(**value);
  }
  bool operator()(const std::vector<std::string>* values) const {
    for (const std::string& value : *values) {
      if (!json::utf8::is_valid(value)) return false;
    }
    return true;
  }
};

}  // namespace

bool TextOption::is_valid() const { return std::visit(IsValidText{}, value_); }

CLI::App* CommandTable::add_command(CLI::App& parent, const char* name, const char* about,
                                    Handler handler, std::vector<TextOption> texts) {
  assert(handler);
  CLI::App* command = add_subcommand(parent, name, about);
  entries_.push_back(Entry{command, std::move(handler), std::move(texts)});
  return command;
}

void CommandTable::set_long_about(const CLI::App* command, std::string text) {
  long_abouts_.emplace_back(command, std::move(text));
}

const CommandTable::Entry* CommandTable::find(const CLI::App* command) const {
  for (const Entry& entry : entries_) {
    if (entry.command == command) return &entry;
  }
  return nullptr;
}

const std::string* CommandTable::long_about(const CLI::App* command) const {
  for (const auto& [described, text] : long_abouts_) {
    if (described == command) return &text;
  }
  return nullptr;
}

CLI::App* add_command_group(CLI::App& parent, const char* name, const char* about) {
  CLI::App* group = add_subcommand(parent, name, about);
  group->require_subcommand(1);
  return group;
}

}  // namespace corvanectl
