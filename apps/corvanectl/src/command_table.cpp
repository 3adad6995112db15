#include "command_table.hpp"

#include <algorithm>

#include "json/utf8.hpp"

namespace corvanectl {
namespace {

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

const DeclaredCommand* DeclaredCommand::find(std::string_view word) const {
  for (const auto& command : commands) {
    if (command->name == word) return command.get();
  }
  return nullptr;
}

CommandTable::CommandTable()
    : root_(std::make_unique<DeclaredCommand>(
          DeclaredCommand{.name = "", .about = "", .group = true, .in_full = true})) {}

bool CommandTable::in_full(std::string_view name) const {
  if (!line_) return true;
  return std::find(line_->begin(), line_->end(), name) != line_->end();
}

}  // namespace corvanectl
