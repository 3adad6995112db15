#pragma once
// Reader errors: a description of the fault and where in the input it lies.

#include <cstdint>
#include <string>

namespace json {

// Where a value stands in the input: 1-based line and byte column.
struct Position {
  std::uint32_t line;
  std::uint32_t column;
  friend bool operator==(const Position&, const Position&) = default;
};

class Error {
 public:
  Error(std::string text, std::uint32_t line, std::uint32_t column)
      : text_(std::move(text)), line_(line), column_(column) {}

  // The description without the position ("missing field `name`").
  const std::string& text() const { return text_; }
  // 1-based line and byte column of the fault.
  std::uint32_t line() const { return line_; }
  std::uint32_t column() const { return column_; }
  // "{text} at line {line} column {column}".
  std::string message() const;

 private:
  std::string text_;
  std::uint32_t line_;
  std::uint32_t column_;
};

}  // namespace json
