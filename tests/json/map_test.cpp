/*
 * read_map reads a JSON object into a std::map by passing each member's value to a given reader,
 * and map_to_json writes a map back out through a value converter. The tests check three things:
 * members land in key order, repeated keys and wrong types are refused with a position, and
 * writing follows the map's order.
 */
#include "json/map.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "json/document.hpp"
#include "json/writer.hpp"

namespace json {
namespace {

using TextMap = std::map<std::string, std::string>;

Result<TextMap> read_texts(const std::string& text) {
  return read_document(text, [](Element element) { return read_map(element, read_string); });
}

TEST(MapTest, ReadsMembersIntoKeyOrder) {
  auto map = read_texts(R"({"b": "2", "a": "1", "": "empty", "\u00e9": "e"})");
  ASSERT_TRUE(map.has_value()) << map.error().message();
  // std::map orders keys by their bytes. So the empty key comes first and the two-byte é comes
  // last, since its first byte is above every ASCII byte, whatever order the document used.
  EXPECT_EQ(*map, (TextMap{{"", "empty"}, {"a", "1"}, {"b", "2"}, {"\u00e9", "e"}}));
}

TEST(MapTest, RefusesWhatIsNoMapOfReadableValues) {
  const struct {
    const char* label;
    std::string text;
    std::string expected;
  } cases[] = {
      {"a key given twice", "{\"a\": \"1\",\n \"b\": \"2\", \"a\": \"3\"}",
       "duplicate field `a` at line 2 column 12"},
      {"a key given twice with another spelling", R"({"\u0061": "1", "a": "3"})",
       "duplicate field `a` at line 1 column 17"},
      {"a key with control characters given twice",
       R"({"a\u0000\u001b[2J": "1", "a\u0000\u001b[2J": "3"})",
       "duplicate field `a\\0\\u{1b}[2J` at line 1 column 27"},
      {"an array", R"(["a", "1"])", "invalid type: sequence, expected a map at line 1 column 1"},
      {"null", "null", "invalid type: null, expected a map at line 1 column 1"},
      {"a value of the wrong type", R"({"a": 1})",
       "invalid type: integer `1`, expected a string at line 1 column 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto map = read_texts(c.text);
    ASSERT_FALSE(map.has_value());
    EXPECT_EQ(map.error().message(), c.expected);
  }
}

TEST(MapTest, WritesMembersInKeyOrder) {
  const TextMap map = {{"b", "2"}, {"a", "1"}};
  EXPECT_EQ(write_compact(map_to_json(map, [](const std::string& text) { return Value(text); })),
            R"({"a":"1","b":"2"})");
  EXPECT_EQ(
      write_compact(map_to_json(TextMap{}, [](const std::string& text) { return Value(text); })),
      "{}");
}

}  // namespace
}  // namespace json
