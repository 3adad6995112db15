#include "command_table.hpp"

#include <algorithm>

#include <cassert>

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

void CommandTable::add(const CLI::App& command, Handler handler, std::vector<TextOption> texts) {
  assert(handler);
  entries_.push_back(Entry{&command, std::move(handler), std::move(texts)});
}

void CommandTable::set_long_about(const CLI::App& command, std::string text) {
  long_abouts_.emplace_back(&command, std::move(text));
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

bool CommandTable::in_full(std::string_view name) const {
  if (!line_) return true;
  return std::find(line_->begin(), line_->end(), name) != line_->end();
}

CLI::App* CommandTable::stand_in_for(const CLI::App& parent, std::string_view name) const {
  if (stand_in_ == nullptr) return nullptr;
  return &parent == stand_in_ || !in_full(name) ? stand_in_ : nullptr;
}

}  // namespace corvanectl
