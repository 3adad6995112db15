#pragma once
// Optional members of the envelopes' JSON forms. What is signed or bound as
// associated data spells every member out, so that leaving one out cannot go
// unnoticed; the file form leaves out what is absent or empty.

#include <optional>
#include <span>
#include <string>
#include <utility>

#include "json/value.hpp"

namespace tessil_crypto {

enum class Absent { WriteNull, LeaveOut };

// Adds `key` with the value's JSON; when there is none, null or nothing.
template <typename T>
void add_optional(json::Object& object, std::string key, const std::optional<T>& value,
                  Absent absent) {
  if (value) {
    object.add(std::move(key), value->to_json());
  } else if (absent == Absent::WriteNull) {
    object.add(std::move(key), json::Value());
  }
}

// Adds `key` with the texts; when there are none, [] or nothing.
inline void add_texts(json::Object& object, std::string key, std::span<const std::string> texts,
                      Absent absent) {
  if (!texts.empty() || absent == Absent::WriteNull) {
    object.add(std::move(key), json::texts_to_json(texts));
  }
}

}  // namespace tessil_crypto
