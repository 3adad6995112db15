#pragma once
// Tamper matrices: every single-bit change of a signed document's canonical
// JSON, one at a time, within every key and every scalar value, and the
// reformattings a reader must never hold against a document. The test that
// uses them decides what each changed document must do; these helpers only
// produce the documents. Include only from tests that link the json library.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "json/document.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"

namespace test_support {

// One key or scalar value of a compact JSON text: the bytes between its quotes
// for a string, the whole token for a number or literal.
struct JsonSpan {
  // Where it lies, as "payload.steps[0].name"; a key ends in "(key)".
  // Spans of a top-level scalar have an empty path.
  std::string path;
  std::size_t begin;
  std::size_t end;
};

// The spans of every key and scalar value of `compact`, a JSON text without
// white space (as canonical JSON is), in text order.
inline std::vector<JsonSpan> json_spans(std::string_view compact) {
  struct Level {
    bool is_object;
    std::string path;
    std::string key;
    std::size_t index = 0;
  };
  std::vector<Level> levels;
  std::vector<JsonSpan> spans;
  const auto value_path = [&levels]() -> std::string {
    if (levels.empty()) return "";
    const Level& level = levels.back();
    if (level.is_object) return level.path.empty() ? level.key : level.path + "." + level.key;
    return level.path + "[" + std::to_string(level.index) + "]";
  };
  std::size_t at = 0;
  while (at < compact.size()) {
    const char c = compact[at];
    if (c == '{' || c == '[') {
      levels.push_back(Level{c == '{', value_path(), {}, 0});
      ++at;
    } else if (c == '}' || c == ']') {
      levels.pop_back();
      ++at;
    } else if (c == ',') {
      if (!levels.back().is_object) ++levels.back().index;
      ++at;
    } else if (c == ':') {
      ++at;
    } else if (c == '"') {
      std::size_t close = at + 1;
      while (compact[close] != '"') close += compact[close] == '\\' ? 2 : 1;
      const bool is_key = close + 1 < compact.size() && compact[close + 1] == ':';
      if (is_key) {
        levels.back().key = std::string(compact.substr(at + 1, close - at - 1));
        spans.push_back({value_path() + "(key)", at + 1, close});
      } else {
        spans.push_back({value_path(), at + 1, close});
      }
      at = close + 1;
    } else {
      std::size_t end = at;
      while (end < compact.size() &&
             std::string_view(",]}").find(compact[end]) == std::string_view::npos) {
        ++end;
      }
      spans.push_back({value_path(), at, end});
      at = end;
    }
  }
  return spans;
}

// One changed document: `text` is the canonical text with one bit flipped.
struct BitFlip {
  const JsonSpan& span;
  std::size_t offset;  // into the whole text
  int bit;
  std::string text;

  // "payload.name byte 3 bit 5", for failure messages.
  std::string label() const {
    return span.path + " byte " + std::to_string(offset - span.begin) + " bit " +
           std::to_string(bit);
  }
};

// Bytes of a long span beyond its first and last kEdgeBytes are left alone:
// a change in the middle of a long text is no different from one at its ends.
inline constexpr std::size_t kEdgeBytes = 64;

// Calls `visit` once for each bit of each byte of every span of `canonical`
// (only the first and last kEdgeBytes bytes of a longer span), and returns the
// number of calls.
inline std::size_t for_each_bit_flip(const std::string& canonical,
                                     const std::function<void(const BitFlip&)>& visit) {
  std::size_t count = 0;
  for (const JsonSpan& span : json_spans(canonical)) {
    for (std::size_t offset = span.begin; offset < span.end; ++offset) {
      const std::size_t from_start = offset - span.begin;
      const std::size_t from_end = span.end - offset - 1;
      if (from_start >= kEdgeBytes && from_end >= kEdgeBytes) continue;
      for (int bit = 0; bit < 8; ++bit) {
        std::string text = canonical;
        text[offset] = static_cast<char>(text[offset] ^ (1 << bit));
        visit(BitFlip{span, offset, bit, std::move(text)});
        ++count;
      }
    }
  }
  return count;
}

// Tallies a matrix: how each changed document ended.
struct TamperTally {
  std::size_t unreadable = 0;    // refused by the JSON or record reader
  std::size_t same_meaning = 0;  // read back to the same canonical bytes, and accepted
  std::size_t refused = 0;       // read, then refused by verification

  std::size_t total() const { return unreadable + same_meaning + refused; }

  // Whether the reader made something of the changed document. When it did
  // not, the refusal is counted and expected to be positioned in the one line
  // of the compact text.
  template <typename Read>
  bool readable(const Read& read, const BitFlip& flip) {
    if (read) return true;
    ++unreadable;
    EXPECT_TRUE(read.error().message().ends_with(" at line 1 column " +
                                                 std::to_string(read.error().column())))
        << flip.label();
    return false;
  }
};

namespace detail {

inline json::Value members_reversed(json::Value value) {
  if (value.type() == json::Type::Array) {
    for (json::Value& element : value.as_array()) element = members_reversed(std::move(element));
  } else if (value.type() == json::Type::Object) {
    auto& members = value.as_object().members();
    std::reverse(members.begin(), members.end());
    for (auto& member : members) member.second = members_reversed(std::move(member.second));
  }
  return value;
}

// `compact` with every printable ASCII character inside its strings (keys
// included) written as a \u escape; existing escapes are kept.
inline std::string ascii_escaped(std::string_view compact) {
  std::string out;
  bool in_string = false;
  for (std::size_t at = 0; at < compact.size(); ++at) {
    const char c = compact[at];
    if (!in_string) {
      in_string = c == '"';
      out += c;
    } else if (c == '"') {
      in_string = false;
      out += c;
    } else if (c == '\\') {
      out += compact.substr(at, 2);
      ++at;
    } else if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f) {
      char escape[7];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned char>(c));
      out += escape;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace detail

// Texts of the same document as `canonical` that differ only in form: pretty
// printed, members in reverse order at every level, white space around every
// token, and every ASCII character of every string escaped.
inline std::vector<std::pair<std::string, std::string>> reformattings(
    const std::string& canonical) {
  auto document = json::Document::parse(canonical);
  if (!document) return {};
  const json::Value tree = json::Value::from_element(document->root());
  std::string spaced;
  bool in_string = false;
  for (std::size_t at = 0; at < canonical.size(); ++at) {
    const char c = canonical[at];
    if (in_string && c == '\\') {
      spaced += canonical.substr(at, 2);
      ++at;
    } else if (c == '"') {
      in_string = !in_string;
      spaced += c;
    } else if (!in_string && std::string_view("{}[],:").find(c) != std::string_view::npos) {
      spaced += std::string(" ") + c + "\n\t";
    } else {
      spaced += c;
    }
  }
  return {
      {"pretty", json::write_pretty(tree)},
      {"members reversed", json::write_pretty(detail::members_reversed(tree))},
      {"white space everywhere", " \r\n" + spaced + "\n "},
      {"every ASCII character escaped", detail::ascii_escaped(canonical)},
  };
}

}  // namespace test_support
