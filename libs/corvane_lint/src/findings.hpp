#pragma once
// What the checks share: where a value stands (its element and JSON pointer)
// and the list the findings gather in.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane_lint/finding.hpp"
#include "json/document.hpp"
#include "json/record.hpp"

namespace corvane_lint {

// A value of the document and its JSON pointer.
struct Place {
  json::Element element;
  std::string pointer;

  // The member under `key` or the element at `index`.
  Place child(json::Member member) const;
  Place child(std::size_t index) const;
  // A record's field as its reader finds it: by key in an object, by its
  // position in `keys` in an array. Nothing when it is not there.
  std::optional<Place> field(json::KeyList keys, std::string_view key) const;
};

// Whether a text holds nothing but white space: an empty name, as a reader
// of the name sees it.
bool is_blank(std::string_view text);

class Findings {
 public:
  void add(const Place& at, Severity severity, std::string_view code, std::string message,
           std::string fix);
  // The findings in the order they stand in the text; findings at one place
  // keep the order they were added in.
  std::vector<Finding> take_sorted() &&;

 private:
  std::vector<Finding> findings_;
};

}  // namespace corvane_lint
