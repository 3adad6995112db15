#pragma once
// Writes one compact JSON object member by member, straight into a string,
// for records written by the hundred thousand, where building a value tree
// first would cost more than the text. Keys and strings are escaped as
// write_string escapes them; members appear in the order they are written.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "json/value.hpp"

namespace json {

class ObjectWriter {
 public:
  // Starts the object in `out`; the destructor closes it.
  explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
  ~ObjectWriter() { out_ += '}'; }
  ObjectWriter(const ObjectWriter&) = delete;
  ObjectWriter& operator=(const ObjectWriter&) = delete;

  // Writes the separator and the key; the caller appends the value to the
  // returned string.
  std::string& member(std::string_view key);

  void text(std::string_view key, std::string_view value);
  void unsigned_integer(std::string_view key, std::uint64_t value);
  void null(std::string_view key);
  // A byte string as its array of numbers.
  void bytes(std::string_view key, std::span<const std::uint8_t> value);
  // A value tree, written compactly.
  void value(std::string_view key, const Value& value);

 private:
  std::string& out_;
  bool first_ = true;
};

// Appends a number in its JSON form.
void append_unsigned(std::string& out, std::uint64_t value);

}  // namespace json
