#include "tessil_crypto/canonical.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "json/quoted.hpp"
#include "json/utf8.hpp"
#include "json/writer.hpp"
#include "tessil_error/try.hpp"

namespace tessil_crypto {
namespace {

using tessil_error::CoreError;

// The combining marks that compose, in the column order of kCompositions.
constexpr std::array<std::uint32_t, 7> kMarks = {0x0300, 0x0301, 0x0302, 0x0303,
                                                 0x0308, 0x030A, 0x030C};

struct Composition {
  char base;
  // The precomposed character for the base followed by each of kMarks; 0 where
  // the pair stays two characters.
  std::array<std::uint16_t, kMarks.size()> composed;
};

// A fixed subset of Unicode canonical composition, not full NFC: signatures made
// elsewhere were computed with exactly these pairs, so the table must not grow.
constexpr std::array<Composition, 20> kCompositions = {{
    {'A', {0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0}},
    {'a', {0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0}},
    {'E', {0x00C8, 0x00C9, 0x00CA, 0, 0x00CB, 0, 0}},
    {'e', {0x00E8, 0x00E9, 0x00EA, 0, 0x00EB, 0, 0}},
    {'I', {0x00CC, 0x00CD, 0x00CE, 0, 0x00CF, 0, 0}},
    {'i', {0x00EC, 0x00ED, 0x00EE, 0, 0x00EF, 0, 0}},
    {'O', {0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0, 0}},
    {'o', {0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0, 0}},
    {'U', {0x00D9, 0x00DA, 0x00DB, 0, 0x00DC, 0, 0}},
    {'u', {0x00F9, 0x00FA, 0x00FB, 0, 0x00FC, 0, 0}},
    {'N', {0, 0, 0, 0x00D1, 0, 0, 0}},
    {'n', {0, 0, 0, 0x00F1, 0, 0, 0}},
    {'Y', {0, 0x00DD, 0, 0, 0, 0, 0}},
    {'y', {0, 0x00FD, 0, 0, 0x00FF, 0, 0}},
    {'C', {0, 0, 0, 0, 0, 0, 0x010C}},
    {'c', {0, 0, 0, 0, 0, 0, 0x010D}},
    {'S', {0, 0, 0, 0, 0, 0, 0x0160}},
    {'s', {0, 0, 0, 0, 0, 0, 0x0161}},
    {'Z', {0, 0, 0, 0, 0, 0, 0x017D}},
    {'z', {0, 0, 0, 0, 0, 0, 0x017E}},
}};

// The precomposed character for `base` followed by `mark`, or 0 when the pair
// does not compose.
std::uint32_t composition_of(char base, std::uint32_t mark) {
  const auto column = std::find(kMarks.begin(), kMarks.end(), mark);
  if (column == kMarks.end()) return 0;
  for (const Composition& row : kCompositions) {
    if (row.base == base) return row.composed[static_cast<std::size_t>(column - kMarks.begin())];
  }
  return 0;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The composed form of a text. Every base is ASCII and every listed mark is a
// two-byte sequence starting 0xCC; no byte of a multi-byte character is ASCII,
// so stepping over bytes meets exactly the bases a scan by characters meets.
std::string compose(const std::string& text) {
  if (is_ascii(text)) return text;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) < 0x80 && i + 2 < text.size() && text[i + 1] == '\xCC') {
      const auto low = static_cast<unsigned char>(text[i + 2]);
      const std::uint32_t composed =
          (low & 0xC0) == 0x80 ? composition_of(c, 0x0300 | (low & 0x3Fu)) : 0;
      if (composed != 0) {
        json::utf8::append(out, composed);
        i += 2;  // the mark is used up and never combines again
        continue;
      }
    }
    out += c;
  }
  return out;
}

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
    std::string key = compose(member->first);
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
      return json::Value(compose(value.as_string()));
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
  json::write_string(out, is_ascii(text) ? text : compose(std::string(text)));
}

void CanonicalObject::text(json::Key key, std::string_view value) {
  append_canonical_text(writer_.member(key), value);
}

}  // namespace tessil_crypto
