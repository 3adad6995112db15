/*
 * Document::parse reads JSON text into a tree of Elements, each keeping its line, column and
 * source text. These tests check the exact message and position for malformed input, and the
 * 128-level nesting limit. They also check how numbers are classified, how strings are decoded and
 * optionally composed, that objects keep repeated keys in order, and that Elements survive a move
 * of their Document. Error messages end with "at line L column C", counting from 1, and a tab
 * counts as one column.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "json/document.hpp"

namespace json {
namespace {

// Returns "parsed" on success, so a malformed case that wrongly parses fails with a readable value
// instead of an error taken from a successful result.
std::string parse_error(std::string text) {
  auto document = Document::parse(std::move(text));
  if (document) return "parsed";
  return document.error().message();
}

// Gives depth opening brackets followed by as many closing ones; depth 2 gives "[[]]".
std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// {"a":{"a":… without end, five bytes a level.
std::string open_objects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += R"({"a":)";
  return text;
}

// End-of-input errors point one column past the last byte, so "tru" reports column 4. They name
// what was being read: "a value" after `[`, an array comma or a colon, but "a list" or "an object"
// elsewhere, including after an object comma, where a key is due. Number errors point at the first
// byte that breaks the grammar, so "01" reports column 2. Out-of-range numbers are the exception
// and point at the number's start.
TEST(ReaderTest, RefusesMalformedTextWithPosition) {
  const struct {
    const char* label;
    std::string text;
    std::string message;
  } cases[] = {
      // Input that ends early, at every kind of place.
      {"empty", "", "EOF while parsing a value at line 1 column 1"},
      {"white space only", " \n ", "EOF while parsing a value at line 2 column 2"},
      {"in a literal", "tru", "EOF while parsing a value at line 1 column 4"},
      {"after minus", "-", "EOF while parsing a value at line 1 column 2"},
      {"after decimal point", "1.", "EOF while parsing a value at line 1 column 3"},
      {"after exponent sign", "1e+", "EOF while parsing a value at line 1 column 4"},
      {"after [", "[", "EOF while parsing a value at line 1 column 2"},
      {"after array element", "[1", "EOF while parsing a list at line 1 column 3"},
      {"after array comma", "[1,", "EOF while parsing a value at line 1 column 4"},
      {"after {", "{", "EOF while parsing an object at line 1 column 2"},
      {"after key", R"({"a")", "EOF while parsing an object at line 1 column 5"},
      {"after colon", R"({"a":)", "EOF while parsing a value at line 1 column 6"},
      {"after member", R"({"a":1)", "EOF while parsing an object at line 1 column 7"},
      {"after object comma", R"({"a":1,)", "EOF while parsing an object at line 1 column 8"},
      {"in a string", R"("ab)", "EOF while parsing a string at line 1 column 4"},
      {"in a key", R"({"ab)", "EOF while parsing a string at line 1 column 5"},
      {"after backslash", R"("\)", "EOF while parsing a string at line 1 column 3"},
      {"in a hex escape", R"("\u12)", "EOF while parsing a string at line 1 column 6"},
      // Text after the value.
      {"second value", "1 2", "trailing characters at line 1 column 3"},
      {"extra bracket", "[]]", "trailing characters at line 1 column 3"},
      {"garbage after object", "{}\nx", "trailing characters at line 2 column 1"},
      // Structure.
      {"trailing comma in array", "[1, ]", "trailing comma at line 1 column 5"},
      {"trailing comma in object", R"({"a":1,})", "trailing comma at line 1 column 8"},
      {"missing array comma", "[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"missing object comma", R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {"missing colon", R"({"a" 1})", "expected `:` at line 1 column 6"},
      {"key not a string", "{1:2}", "key must be a string at line 1 column 2"},
      {"unknown token", "@", "expected value at line 1 column 1"},
      {"misspelled literal", "nul1", "expected value at line 1 column 4"},
      {"single quotes", "'a'", "expected value at line 1 column 1"},
      {"comma without value", "[,1]", "expected value at line 1 column 2"},
      {"non-UTF-8 byte outside a string", "\xff", "expected value at line 1 column 1"},
      // Numbers.
      {"leading zero", "01", "invalid number at line 1 column 2"},
      {"negative leading zero", "-01", "invalid number at line 1 column 3"},
      {"plus sign", "+1", "expected value at line 1 column 1"},
      {"no integer part", ".5", "expected value at line 1 column 1"},
      {"minus without digits", "-x", "invalid number at line 1 column 2"},
      {"no fraction digits", "1.e5", "invalid number at line 1 column 3"},
      {"no exponent digits", "[1e+]", "invalid number at line 1 column 5"},
      {"too large", "1e400", "number out of range at line 1 column 1"},
      {"too large negative", "[0, -1e400]", "number out of range at line 1 column 5"},
      // Escapes and characters inside strings.
      {"unknown escape", R"("ab\x")", "invalid escape at line 1 column 4"},
      {"upper-case u escape", R"("\U0041")", "invalid escape at line 1 column 2"},
      {"non-hex digit", R"("\u12g4")", "invalid escape at line 1 column 6"},
      {"tab", "\"a\tb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"line feed", "\"a\nb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"NUL", std::string("\"\0\"", 3),
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
      {"control character after ten bytes", "\"abcdefghij\x01\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 12"},
      {"invalid byte after ten bytes", "\"abcdefghij\xff\"",
       "invalid UTF-8 in string at line 1 column 12"},
      {"long string without end", "\"abcdefghijklmnop",
       "EOF while parsing a string at line 1 column 18"},
      {"continuation byte", "\"a\x80\"", "invalid UTF-8 in string at line 1 column 3"},
      {"byte 0xFF", "\"\xff\"", "invalid UTF-8 in string at line 1 column 2"},
      {"truncated sequence", "\"\xc3\"", "invalid UTF-8 in string at line 1 column 2"},
      {"overlong 2 bytes", "\"\xc0\xaf\"", "invalid UTF-8 in string at line 1 column 2"},
      {"overlong 3 bytes", "\"\xe0\x80\xaf\"", "invalid UTF-8 in string at line 1 column 2"},
      {"overlong 4 bytes", "\"\xf0\x80\x80\xaf\"", "invalid UTF-8 in string at line 1 column 2"},
      {"encoded surrogate", "\"\xed\xa0\x80\"", "invalid UTF-8 in string at line 1 column 2"},
      {"above U+10FFFF", "\"\xf4\x90\x80\x80\"", "invalid UTF-8 in string at line 1 column 2"},
      {"invalid UTF-8 in a key", "{\"\xff\":1}", "invalid UTF-8 in string at line 1 column 3"},
      {"lone leading surrogate", R"("\ud800")",
       "lone leading surrogate in hex escape at line 1 column 2"},
      {"leading surrogate then text", R"("\uD800ab")",
       "lone leading surrogate in hex escape at line 1 column 2"},
      {"leading surrogate then other escape", R"("x\ud800\u0041")",
       "lone leading surrogate in hex escape at line 1 column 3"},
      {"two leading surrogates", R"("\ud800\ud800")",
       "lone leading surrogate in hex escape at line 1 column 2"},
      {"lone trailing surrogate", R"("a\udc00")",
       "lone trailing surrogate in hex escape at line 1 column 3"},
      {"trailing surrogate first", R"("\udfff\ud800")",
       "lone trailing surrogate in hex escape at line 1 column 2"},
      // Depth.
      {"129 nested arrays", nested_arrays(129),
       "nesting deeper than 128 levels at line 1 column 129"},
      {"10,000 open arrays", std::string(10'000, '['),
       "nesting deeper than 128 levels at line 1 column 129"},
      {"200 open objects", open_objects(200),
       "nesting deeper than 128 levels at line 1 column 641"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Control characters and bad UTF-8 inside strings point at the offending byte, or at the first
    // byte of a bad sequence. So "abcdefghij" followed by byte 0x01 reports column 12: the quote,
    // ten letters, then that byte.
    EXPECT_EQ(parse_error(c.text), c.message);
  }
}

// Exactly 128 nested arrays parse. The loop steps down 127 levels, each holding one array, and the
// innermost is empty.
TEST(ReaderTest, AcceptsNestingUpTo128Levels) {
  auto document = Document::parse(nested_arrays(128));
  ASSERT_TRUE(document.has_value()) << document.error().message();
  Element element = document->root();
  for (int level = 1; level < 128; ++level) {
    ASSERT_EQ(element.size(), 1u);
    element = element.element(0);
  }
  EXPECT_EQ(element.type(), Type::Array);
  EXPECT_EQ(element.size(), 0u);
}

// Integers that fit in uint64 are Unsigned, and negative ones that fit in int64 are Negative.
// Anything else is Float: one past either limit, a fraction, an exponent or "-0". source_text
// keeps the number exactly as written.
TEST(ReaderTest, ClassifiesNumbers) {
  const struct {
    const char* text;
    Type type;
    std::uint64_t unsigned_value;
    std::int64_t negative_value;
    double float_value;
  } cases[] = {
      {"0", Type::Unsigned, 0, 0, 0},
      {"42", Type::Unsigned, 42, 0, 0},
      {"18446744073709551615", Type::Unsigned, UINT64_MAX, 0, 0},
      {"18446744073709551616", Type::Float, 0, 0, 18446744073709551616.0},
      {"-1", Type::Negative, 0, -1, 0},
      {"-9223372036854775808", Type::Negative, 0, INT64_MIN, 0},
      {"-9223372036854775809", Type::Float, 0, 0, -9223372036854775809.0},
      {"-0", Type::Float, 0, 0, -0.0},
      {"1.0", Type::Float, 0, 0, 1.0},
      {"1e3", Type::Float, 0, 0, 1000.0},
      {"-2.5E-1", Type::Float, 0, 0, -0.25},
      {"1e-400", Type::Float, 0, 0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto document = Document::parse(c.text);
    ASSERT_TRUE(document.has_value()) << document.error().message();
    const Element root = document->root();
    ASSERT_EQ(root.type(), c.type);
    EXPECT_EQ(root.source_text(), c.text);
    switch (c.type) {
      case Type::Unsigned:
        EXPECT_EQ(root.as_unsigned(), c.unsigned_value);
        break;
      case Type::Negative:
        EXPECT_EQ(root.as_negative(), c.negative_value);
        break;
      default:
        EXPECT_EQ(root.as_float(), c.float_value);
        // signbit separates -0.0 from 0.0, which compare equal, so this checks that "-0" keeps its
        // sign. "1e-400" underflows to zero, while "1e400" is refused as out of range.
        EXPECT_EQ(std::signbit(root.as_float()), std::signbit(c.float_value));
    }
  }
}

// as_string returns the decoded text, with escapes resolved and a surrogate pair joined into one
// four-byte character. source_text returns the literal as written, quotes and escapes included.
// The ten-byte cases check that decoding stays right past the tenth byte.
TEST(ReaderTest, DecodesStrings) {
  const struct {
    const char* label;
    std::string text;
    std::string value;
  } cases[] = {
      {"plain", R"("plain")", "plain"},
      {"empty", R"("")", ""},
      {"named escapes", R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {"escape between text", R"("ab\ncd")", "ab\ncd"},
      {"hex escapes", R"("\u00e9\u00C9\u0041")",
       "\xc3\xa9\xc3\x89"
       "A"},
      {"escaped NUL", R"("a\u0000b")", std::string("a\0b", 3)},
      {"surrogate pair", R"("\ud83d\uDE00")", "\xf0\x9f\x98\x80"},
      {"raw UTF-8", "\"\xc3\xa9\xe2\x80\xa8\xf0\x9f\x98\x80\"",
       "\xc3\xa9\xe2\x80\xa8\xf0\x9f\x98\x80"},
      {"raw UTF-8 then escape", "\"\xc3\xa9\\t\"", "\xc3\xa9\t"},
      {"DEL", "\"\x7f\"", "\x7f"},
      {"long plain", R"("abcdefghijklmnopqrstuvwxyz")", "abcdefghijklmnopqrstuvwxyz"},
      {"escape after ten bytes", R"("abcdefghij\nk")", "abcdefghij\nk"},
      {"non-ASCII after ten bytes", "\"abcdefghij\xc3\xa9\"", "abcdefghij\xc3\xa9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto document = Document::parse(c.text);
    ASSERT_TRUE(document.has_value()) << document.error().message();
    ASSERT_EQ(document->root().type(), Type::String);
    EXPECT_EQ(document->root().as_string(), c.value);
    EXPECT_EQ(document->root().source_text(), c.text);
  }
}

// Texts read composed are the texts a signature over the document covers;
// texts read as written keep their bytes.
TEST(ReaderTest, ReadsTextsComposedWhenAsked) {
  const struct {
    const char* label;
    std::string text;
    std::string composed;
  } cases[] = {
      {"raw letter and mark", "\"Zu\xcc\x88rich\"", "Z\xc3\xbcrich"},
      {"escaped mark", R"("Zu\u0308rich")", "Z\xc3\xbcrich"},
      {"escaped letter and mark", R"("\u0075\u0308")", "\xc3\xbc"},
      {"after an escape", R"("a\nn\u0303")", "a\n\xc3\xb1"},
      {"precomposed", "\"Z\xc3\xbcrich\"", "Z\xc3\xbcrich"},
      {"a pair the table leaves", R"("Y\u0308 c\u0327")", "Y\xcc\x88 c\xcc\xa7"},
      {"two marks", R"("A\u0301\u0301")", "\xc3\x81\xcc\x81"},
      {"a mark alone", R"("\u0308")", "\xcc\x88"},
      {"ASCII", R"("plain")", "plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each text serves as both key and value of a one-member object, so keys and values are
    // checked to be composed alike. source_text still gives the value's bytes as written.
    auto composed = Document::parse(R"({)" + c.text + ": " + c.text + "}", Texts::composed);
    ASSERT_TRUE(composed.has_value()) << composed.error().message();
    EXPECT_EQ(composed->root().member(0).key(), c.composed);
    EXPECT_EQ(composed->root().member(0).value().as_string(), c.composed);
    EXPECT_EQ(composed->root().member(0).value().source_text(), c.text);
  }
  // Without Texts::composed, the letter and its combining mark stay as two characters.
  auto as_written = Document::parse("\"Zu\xcc\x88rich\"");
  ASSERT_TRUE(as_written.has_value());
  EXPECT_EQ(as_written->root().as_string(), "Zu\xcc\x88rich");
}

// Escaped strings, plain strings and an escaped key alternate here, and each must decode to its
// own text.
TEST(ReaderTest, KeepsEachOfManyEscapedStringsApart) {
  auto document = Document::parse(R"(["a\nb", "plain", {"k\u00e9y": "c\td"}, "\u0041"])");
  ASSERT_TRUE(document.has_value()) << document.error().message();
  const Element root = document->root();
  ASSERT_EQ(root.size(), 4u);
  EXPECT_EQ(root.element(0).as_string(), "a\nb");
  EXPECT_EQ(root.element(1).as_string(), "plain");
  EXPECT_EQ(root.element(2).member(0).key(), "k\xc3\xa9y");
  EXPECT_EQ(root.element(2).member(0).value().as_string(), "c\td");
  EXPECT_EQ(root.element(3).as_string(), "A");
}

// The reader keeps every member in document order, repeated keys included. Refusing duplicates
// falls to readers such as read_map, as the map tests show.
TEST(ReaderTest, KeepsMembersInDocumentOrderWithRepeatedKeys) {
  auto document = Document::parse(R"({"b": 1, "a": [true, null], "b": "x"})");
  ASSERT_TRUE(document.has_value()) << document.error().message();
  const Element root = document->root();
  ASSERT_EQ(root.type(), Type::Object);
  ASSERT_EQ(root.size(), 3u);
  EXPECT_EQ(root.member(0).key(), "b");
  EXPECT_EQ(root.member(0).value().as_unsigned(), 1u);
  EXPECT_EQ(root.member(1).key(), "a");
  const Element array = root.member(1).value();
  ASSERT_EQ(array.size(), 2u);
  EXPECT_TRUE(array.element(0).as_bool());
  EXPECT_TRUE(array.element(1).is_null());
  EXPECT_EQ(root.member(2).key(), "b");
  EXPECT_EQ(root.member(2).value().as_string(), "x");
}

TEST(ReaderTest, PositionsValuesAndKeysOnMultiLineInput) {
  auto document = Document::parse("{\n  \"name\": \"x\",\n  \"list\": [1,\n\ttrue]\n}");
  ASSERT_TRUE(document.has_value()) << document.error().message();
  const Element root = document->root();
  const Element list = root.member(1).value();
  const struct {
    const char* label;
    Element element;
    std::string message;
  } cases[] = {
      {"root", root, "e at line 1 column 1"},
      {"first key", root.member(0).key_element(), "e at line 2 column 3"},
      {"string value", root.member(0).value(), "e at line 2 column 11"},
      {"array", list, "e at line 3 column 11"},
      {"number", list.element(0), "e at line 3 column 12"},
      {"after a tab", list.element(1), "e at line 4 column 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // error("e") appends the element's own position to the message, and position() must report the
    // same line and column.
    const Error error = c.element.error("e");
    EXPECT_EQ(error.message(), c.message);
    EXPECT_EQ(c.element.position(), (Position{error.line(), error.column()}));
  }
  // In `  "b" 2` the key fills columns 3 to 5, so the missing colon is reported at the `2` in
  // column 7.
  EXPECT_EQ(parse_error("{\n  \"a\": 1,\n  \"b\" 2\n}"), "expected `:` at line 3 column 7");
}

// size counts only elements or members, so even a two-byte string has size zero.
TEST(ReaderTest, SizeOfScalarsIsZero) {
  auto document = Document::parse(R"([1, "ab", true, null])");
  ASSERT_TRUE(document.has_value()) << document.error().message();
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(document->root().element(i).size(), 0u);
}

// root is taken before the move and read after it, including an escaped value. So an Element must
// keep working when the Document it came from is moved into another object.
TEST(ReaderTest, ElementsStayValidWhenTheDocumentMoves) {
  auto parsed = Document::parse(R"({"key": "va\nlue"})");
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
  const Element root = parsed->root();
  const Document moved = std::move(*parsed);
  EXPECT_EQ(root.member(0).key(), "key");
  EXPECT_EQ(root.member(0).value().as_string(), "va\nlue");
  EXPECT_EQ(moved.root().member(0).value().as_string(), "va\nlue");
}

}  // namespace
}  // namespace json
