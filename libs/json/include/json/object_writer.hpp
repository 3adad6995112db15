#pragma once
// Writes one compact JSON object member by member, straight into a string,
// for records written by the hundred thousand, where building a value tree
// first would cost more than the text. Keys and strings are escaped as
// write_string escapes them; members appear in the order they are written.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "json/value.hpp"
#include "json/writer.hpp"

namespace json {

// A member's key. A key written as a literal is checked while compiling to
// need no escaping, so writing it is a plain copy; any other key (a fact's
// name, a map's key) is made with Key::any, looked at once, and escaped as it
// is written when it needs it.
class Key {
 public:
  template <std::size_t N>
  consteval Key(const char (&literal)[N]) : text_(literal, N - 1), plain_(true) {  // NOLINT
    for (std::size_t i = 0; i + 1 < N; ++i) {
      const auto c = static_cast<unsigned char>(literal[i]);
      if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') {
        throw "a literal key must be printable ASCII without quotes or backslashes";
      }
    }
  }
  static Key any(std::string_view text) { return Key(text, is_plain_ascii(text)); }

  std::string_view text() const { return text_; }
  bool plain() const { return plain_; }

 private:
  Key(std::string_view text, bool plain) : text_(text), plain_(plain) {}

  std::string_view text_;
  bool plain_;
};

class ObjectWriter {
 public:
  // Starts the object in `out`; the destructor closes it.
  explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
  ~ObjectWriter() { out_ += '}'; }
  ObjectWriter(const ObjectWriter&) = delete;
  ObjectWriter& operator=(const ObjectWriter&) = delete;

  // Writes the separator and the key; the caller appends the value to the
  // returned string.
  std::string& member(Key key);

  void text(Key key, std::string_view value);
  // A text the caller knows to be printable ASCII without quotes or
  // backslashes (an id, a hash, an instant, an enumeration's name): copied
  // between the quotes as it stands.
  void plain_text(Key key, std::string_view value);
  void unsigned_integer(Key key, std::uint64_t value);
  void null(Key key);
  // A byte string as its array of numbers.
  void bytes(Key key, std::span<const std::uint8_t> value);
  // A value tree, written compactly.
  void value(Key key, const Value& value);

 private:
  std::string& out_;
  bool first_ = true;
};

// Appends a number in its JSON form.
void append_unsigned(std::string& out, std::uint64_t value);

}  // namespace json
