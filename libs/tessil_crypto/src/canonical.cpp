#include "tessil_crypto/canonical.hpp"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "json/compose.hpp"
#include "json/quoted.hpp"
#include "json/writer.hpp"
#include "tessil_error/try.hpp"

namespace tessil_crypto {
namespace {

using tessil_error::CoreError;

CoreError floating_point_error(const std::vector<std::string>& path) {
  std::string where;
  for (const std::string& component : path) {
    if (!where.empty()) where += '.';
    where += component;
  }
  if (path.empty()) where = "<root>";
  return CoreError::canonical_serialization(
      "floating-point number at " + where +
      " cannot be canonicalised; use an integer or a decimal string in signed contracts");
}

// The canonical tree of `value`: no floating-point numbers, every string and
// key composed, each object's members sorted by the bytes of their keys.
// `path` names where `value` sits below the root; it is extended while
// descending and is as it was when the call returns, on failure too.
std::expected<json::Value, CoreError> canonicalize(const json::Value& value,
                                                   std::vector<std::string>& path);

// Canonicalizes a child named `component`, restoring `path` whatever the outcome.
std::expected<json::Value, CoreError> canonicalize_child(const json::Value& child,
                                                         std::string component,
                                                         std::vector<std::string>& path) {
  path.push_back(std::move(component));
  auto result = canonicalize(child, path);
  path.pop_back();
  return result;
}

std::expected<json::Value, CoreError> canonicalize_array(const json::Array& array,
                                                         std::vector<std::string>& path) {
  json::Array out;
  out.reserve(array.size());
  for (std::size_t i = 0; i < array.size(); ++i) {
    out.push_back(TRY(canonicalize_child(array[i], std::to_string(i), path)));
  }
  return json::Value(std::move(out));
}

std::expected<json::Value, CoreError> canonicalize_object(const json::Object& object,
                                                          std::vector<std::string>& path) {
  using Member = json::Object::Member;
  const auto by_key = [](const Member* a, const Member* b) { return a->first < b->first; };
  // Visiting in key order makes the first error reported independent of the
  // order the members were given in.
  std::vector<const Member*> visiting;
  visiting.reserve(object.members().size());
  for (const Member& member : object.members()) visiting.push_back(&member);
  std::stable_sort(visiting.begin(), visiting.end(), by_key);

  std::vector<Member> members;
  members.reserve(visiting.size());
  for (const Member* member : visiting) {
    std::string key = json::compose(member->first);
    json::Value value = TRY(canonicalize_child(member->second, key, path));
    members.emplace_back(std::move(key), std::move(value));
  }
  std::stable_sort(members.begin(), members.end(),
                   [](const Member& a, const Member& b) { return a.first < b.first; });
  const auto repeated =
      std::adjacent_find(members.begin(), members.end(),
                         [](const Member& a, const Member& b) { return a.first == b.first; });
  if (repeated != members.end()) {
    return std::unexpected(CoreError::canonical_serialization(
        "duplicate object key " + json::quoted(repeated->first) + " after Unicode normalisation"));
  }
  json::Object out;
  out.members() = std::move(members);
  return json::Value(std::move(out));
}

template <typename Integer>
void write_integer(Integer value, std::string& out) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

std::expected<json::Value, CoreError> canonicalize(const json::Value& value,
                                                   std::vector<std::string>& path) {
  switch (value.type()) {
    case json::Type::Null:
    case json::Type::Bool:
    case json::Type::Unsigned:
    case json::Type::Negative:
      return value;
    case json::Type::Float:
      return std::unexpected(floating_point_error(path));
    case json::Type::String:
      return json::Value(json::compose(value.as_string()));
    case json::Type::Array:
      return canonicalize_array(value.as_array(), path);
    case json::Type::Object:
      return canonicalize_object(value.as_object(), path);
  }
  return value;
}

// Appends the canonical text of `canonical`, with no white space.
// REQUIRES: `canonical` was returned by canonicalize().
void write_value(const json::Value& canonical, std::string& out) {
  switch (canonical.type()) {
    case json::Type::Null:
      out += "null";
      return;
    case json::Type::Bool:
      out += canonical.as_bool() ? "true" : "false";
      return;
    case json::Type::Unsigned:
      write_integer(canonical.as_unsigned(), out);
      return;
    case json::Type::Negative:
      write_integer(canonical.as_negative(), out);
      return;
    case json::Type::Float:
      assert(false && "canonical trees hold no floating-point numbers");
      out += json::write_compact(canonical);
      return;
    case json::Type::String:
      json::write_string(out, canonical.as_string());
      return;
    case json::Type::Array: {
      out += '[';
      bool first = true;
      for (const json::Value& element : canonical.as_array()) {
        if (!first) out += ',';
        first = false;
        write_value(element, out);
      }
      out += ']';
      return;
    }
    case json::Type::Object: {
      out += '{';
      bool first = true;
      for (const auto& [key, value] : canonical.as_object().members()) {
        if (!first) out += ',';
        first = false;
        json::write_string(out, key);
        out += ':';
        write_value(value, out);
      }
      out += '}';
      return;
    }
  }
}

}  // namespace

std::expected<std::string, CoreError> to_canonical_json(const json::Value& record_tree) {
  std::string out;
  std::vector<std::string> path;
  const json::Value canonical = TRY(canonicalize(record_tree, path));
  write_value(canonical, out);
  return out;
}

void append_canonical_text(std::string& out, std::string_view text) {
  if (json::is_plain_ascii(text)) {
    json::append_plain_string(out, text);
    return;
  }
  if (json::may_compose(text)) {
    json::write_string(out, json::compose(text));
  } else {
    json::write_string(out, text);
  }
}

void CanonicalObject::text(json::Key key, std::string_view value) {
  append_canonical_text(writer_.member(key), value);
}

}  // namespace tessil_crypto
