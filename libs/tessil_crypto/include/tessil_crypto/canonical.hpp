#pragma once
// Canonical JSON: the one byte form of a record that is signed, hashed or bound
// as associated data. The bytes do not depend on member order, white space or
// on which of the two Unicode spellings of a common accented Latin letter was
// used, and values without a stable text form (floating-point numbers) are
// refused.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "json/object_writer.hpp"
#include "json/value.hpp"
#include "tessil_error/core_error.hpp"

namespace tessil_crypto {

// The canonical bytes of a record's JSON tree: no white space, every string
// and key composed, each object's members sorted by the bytes of their keys.
// Fails with CanonicalSerialization on the first floating-point number in
// visiting order (keys in that order; the message names its path of composed
// keys and decimal array indices, or <root>), or on two keys of one object
// that are equal after composition (found only after all that object's
// member values).
[[nodiscard]] std::expected<std::string, tessil_error::CoreError> to_canonical_json(
    const json::Value& record_tree);

// The canonical bytes of a typed record, through its JSON tree: its member
// to_json(), else a free to_json() found beside the record's type.
template <typename Record>
  requires(!std::is_same_v<Record, json::Value>)
[[nodiscard]] std::expected<std::string, tessil_error::CoreError> to_canonical_json(
    const Record& record) {
  if constexpr (requires { record.to_json(); }) {
    return to_canonical_json(json::Value(record.to_json()));
  } else {
    return to_canonical_json(json::Value(to_json(record)));
  }
}

// Records hashed at every engine step write their canonical bytes member by
// member instead of through a JSON tree. The bytes are the same as
// to_canonical_json of the record's tree, as long as the caller gives the
// members in ascending byte order of their keys, every key is ASCII, and no
// value is a floating-point number (typed records hold none).
class CanonicalObject {
 public:
  // Starts the object in `out`; the destructor closes it.
  explicit CanonicalObject(std::string& out) : writer_(out) {}

  // A string member: the text composed and escaped.
  void text(json::Key key, std::string_view value);
  // A text that is printable ASCII without quotes or backslashes (an id, a
  // hash, an instant, an enumeration's name): its own canonical form.
  void plain_text(json::Key key, std::string_view value) { writer_.plain_text(key, value); }
  void unsigned_integer(json::Key key, std::uint64_t value) {
    writer_.unsigned_integer(key, value);
  }
  void null(json::Key key) { writer_.null(key); }
  // A byte string as its array of numbers.
  void bytes(json::Key key, std::span<const std::uint8_t> value) { writer_.bytes(key, value); }
  // A member whose value the caller writes next, already canonical.
  std::string& member(json::Key key) { return writer_.member(key); }

 private:
  json::ObjectWriter writer_;
};

// Appends the canonical form of a string: composed, then escaped.
void append_canonical_text(std::string& out, std::string_view text);

}  // namespace tessil_crypto
