#pragma once
// One table per enumeration pairing each value (in declaration order, 0..N-1)
// with its JSON name and its CamelCase debug name, driving both reading and
// printing so the two can never drift apart.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "json/record.hpp"
#include "json/value.hpp"

namespace json {

template <typename E, std::size_t N>
struct EnumNames {
  std::array<std::string_view, N> json;   // "waiting_for_approval"
  std::array<std::string_view, N> debug;  // "WaitingForApproval"

  std::string_view json_name(E value) const { return json[static_cast<std::size_t>(value)]; }
  std::string_view debug_name(E value) const { return debug[static_cast<std::size_t>(value)]; }

  Value to_json(E value) const { return Value(std::string(json_name(value))); }

  // The value whose JSON name is `name` (byte for byte), or nothing.
  std::optional<E> find(std::string_view name) const {
    for (std::size_t i = 0; i < N; ++i) {
      if (json[i] == name) return static_cast<E>(i);
    }
    return std::nullopt;
  }

  // Reads the JSON name; anything else is an unknown variant listing all names.
  Result<E> read(Element element) const {
    auto index = read_enum(element, json);
    if (!index) return std::unexpected(std::move(index).error());
    return static_cast<E>(*index);
  }
};

}  // namespace json
