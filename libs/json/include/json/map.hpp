#pragma once
// String-keyed maps: JSON objects whose keys are data, not field names (a
// rule's condition maps, an input's facts, a bundle's per-rule metadata).

#include <map>
#include <string>
#include <type_traits>
#include <utility>

#include "json/document.hpp"
#include "json/quoted.hpp"
#include "json/record.hpp"
#include "json/value.hpp"

namespace json {

// Reads an object with `read_one` for each member value. A key given twice is
// refused like a repeated field, since which of the two values counts would
// otherwise depend on the reader; the message shows the key's control
// characters escaped.
template <typename ReadOne>
auto read_map(Element object, ReadOne read_one)
    -> Result<std::map<std::string, typename std::invoke_result_t<ReadOne, Element>::value_type>> {
  using T = typename std::invoke_result_t<ReadOne, Element>::value_type;
  if (object.type() != Type::Object) {
    return std::unexpected(invalid_type(object, "a map"));
  }
  std::map<std::string, T> out;
  for (std::size_t i = 0; i < object.size(); ++i) {
    const Member member = object.member(i);
    std::string key(member.key());
    const auto at = out.lower_bound(key);
    if (at != out.end() && at->first == key) {
      return std::unexpected(
          member.key_element().error("duplicate field `" + escape_for_display(key) + "`"));
    }
    auto value = read_one(member.value());
    if (!value) return std::unexpected(std::move(value).error());
    out.emplace_hint(at, std::move(key), std::move(*value));
  }
  return out;
}

// An object of the map's members in key order, each value written by `write_one`.
template <typename T, typename WriteOne>
Value map_to_json(const std::map<std::string, T>& map, WriteOne write_one) {
  Object object;
  for (const auto& [key, value] : map) object.add(key, write_one(value));
  return Value(std::move(object));
}

}  // namespace json
