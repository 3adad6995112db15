/*
 * Builds the JSON pointers of places as checks descend into a document, finds a record's fields
 * whether the record is an object or an array, and gathers findings until take_sorted orders them
 * by line and column.
 */
#include "findings.hpp"

#include <algorithm>

namespace corvane_lint {
namespace {

// A key as a JSON pointer token: "~" and "/" escaped as "~0" and "~1".
std::string pointer_token(std::string_view key) {
  // Each character is escaped on its own in one pass, so the key "a/b~c" becomes "a~1b~0c", and a
  // literal "~1" in a key becomes "~01" rather than reading as a slash.
  std::string token;
  for (const char c : key) {
    if (c == '~') {
      token += "~0";
    } else if (c == '/') {
      token += "~1";
    } else {
      token += c;
    }
  }
  return token;
}

}  // namespace

bool is_blank(std::string_view text) {
  // An empty text has no non-white character either, so it counts as blank.
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::string_view severity_name(Severity severity) {
  switch (severity) {
    case Severity::Error:
      return "error";
    case Severity::Warning:
      return "warning";
  }
  return {};
}

Place Place::child(json::Member member) const {
  // Appends one token to the parent's pointer: the root "" with key "steps" gives "/steps", and
  // index 0 under it gives "/steps/0".
  return Place{member.value(), pointer + "/" + pointer_token(member.key())};
}

Place Place::child(std::size_t index) const {
  return Place{element.element(index), pointer + "/" + std::to_string(index)};
}

std::optional<Place> Place::field(json::KeyList keys, std::string_view key) const {
  // In object form a field is found by its key; the first member with that key wins.
  if (element.type() == json::Type::Object) {
    for (std::size_t m = 0; m < element.size(); ++m) {
      if (element.member(m).key() == key) return child(element.member(m));
    }
    return std::nullopt;
  }
  // In array form a field is matched by its index in `keys`: with keys {"id", "name"}, "name" is
  // element 1.
  const auto position = std::ranges::find(keys, key) - keys.begin();
  if (element.type() == json::Type::Array && static_cast<std::size_t>(position) < element.size()) {
    return child(static_cast<std::size_t>(position));
  }
  return std::nullopt;
}

void Findings::add(const Place& at, Severity severity, std::string_view code, std::string message,
                   std::string fix) {
  findings_.push_back(Finding{at.element.position(), at.pointer, severity, code, std::move(message),
                              std::move(fix)});
}

std::vector<Finding> Findings::take_sorted() && {
  // stable_sort compares line and then column, and keeps insertion order for findings at one
  // position.
  std::ranges::stable_sort(findings_, [](const Finding& a, const Finding& b) {
    return std::pair(a.position.line, a.position.column) <
           std::pair(b.position.line, b.position.column);
  });
  // Called on an rvalue, so the list is moved out and the Findings is left spent.
  return std::move(findings_);
}

}  // namespace corvane_lint
