#pragma once
// Canonical JSON: the one byte form of a record that is signed, hashed or bound
// as associated data. The bytes do not depend on member order, white space or
// on which of the two Unicode spellings of a common accented Latin letter was
// used, and values without a stable text form (floating-point numbers) are
// refused.

#include <expected>
#include <string>
#include <type_traits>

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

}  // namespace tessil_crypto
