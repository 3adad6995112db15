/*
 * Checks text options for valid UTF-8 by visiting whichever of the three pointer kinds each
 * TextOption holds. It also keeps the command table: entries are appended to a deque and found by
 * the parser's command pointer through a linear scan.
 */
#include "command_table.hpp"

#include <algorithm>
#include <cassert>

#include "json/utf8.hpp"

namespace corvanectl {
namespace {

struct IsValidText {
  bool operator()(const std::string* value) const { return json::utf8::is_valid(*value); }
  bool operator()(const std::optional<std::string>* value) const {
    // An optional that was never given holds nothing to check, so it passes.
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

CommandTable::Entry& CommandTable::add(const CLI::App& command, Handler handler) {
  assert(handler);
  // A deque's push_back leaves earlier elements where they are, so the references that add
  // returned before stay usable.
  entries_.push_back(Entry{&command, std::move(handler), {}});
  return entries_.back();
}

bool CommandTable::declares_options_of(std::string_view name) const {
  // With no word list set, every command gets its options.
  return !words_ || std::ranges::find(*words_, name) != words_->end();
}

const CommandTable::Entry* CommandTable::find(const CLI::App* command) const {
  for (const Entry& entry : entries_) {
    if (entry.command == command) return &entry;
  }
  return nullptr;
}

}  // namespace corvanectl
