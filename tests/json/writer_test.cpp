#include "json/writer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "json/document.hpp"
#include "json/value.hpp"

namespace json {
namespace {

Value nested() {
  Object inner;
  inner.add("k", Array{});
  Array list{Value::unsigned_integer(1), Value::integer(-2), true, nullptr, Object{}};
  Object root;
  root.add("name", "x")
      .add("list", std::move(list))
      .add("empty", Array{})
      .add("nested", std::move(inner));
  return root;
}

TEST(WriterTest, WritesCompactAndPrettyForms) {
  const struct {
    const char* label;
    Value value;
    std::string compact;
    std::string pretty;
  } cases[] = {
      {"null", nullptr, "null", "null"},
      {"false", false, "false", "false"},
      {"largest unsigned", Value::unsigned_integer(UINT64_MAX), "18446744073709551615",
       "18446744073709551615"},
      {"smallest negative", Value::integer(INT64_MIN), "-9223372036854775808",
       "-9223372036854775808"},
      {"empty array", Array{}, "[]", "[]"},
      {"empty object", Object{}, "{}", "{}"},
      {"nested", nested(),
       R"({"name":"x","list":[1,-2,true,null,{}],"empty":[],"nested":{"k":[]}})",
       R"({
  "name": "x",
  "list": [
    1,
    -2,
    true,
    null,
    {}
  ],
  "empty": [],
  "nested": {
    "k": []
  }
})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(write_compact(c.value), c.compact);
    EXPECT_EQ(write_pretty(c.value), c.pretty);
    EXPECT_EQ(indent(c.compact), c.pretty);
  }
}

TEST(WriterTest, IndentsCompactTextAsThePrettyWriterWould) {
  // Brackets, commas, colons and escaped quotes inside strings are text.
  Object root;
  root.add("a:b,c", R"(x"}],{["y\)").add("list", Array{"[", "]", Object{}, Array{Array{}}});
  const Value value(std::move(root));
  EXPECT_EQ(indent(write_compact(value)), write_pretty(value));
}

TEST(WriterTest, EscapesOnlyWhatJsonRequires) {
  const struct {
    const char* label;
    std::string text;
    std::string written;
  } cases[] = {
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
      {"named controls", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {"NUL", std::string("\0", 1), R"("\u0000")"},
      {"U+0001", "\x01", R"("\u0001")"},
      {"U+001F", "x\x1fy", R"("x\u001fy")"},
      {"slash", "a/b", R"("a/b")"},
      {"DEL", "\x7f", "\"\x7f\""},
      {"U+2028", "\xe2\x80\xa8", "\"\xe2\x80\xa8\""},
      {"non-ASCII", "\xc3\xa9\xf0\x9f\x98\x80", "\"\xc3\xa9\xf0\x9f\x98\x80\""},
      // Long texts are scanned eight bytes at a time: escapes at every offset
      // of a word, and high bytes beside them, must still be found.
      {"quote deep in a long text", "0123456789abcdef\"x", R"("0123456789abcdef\"x")"},
      {"controls at word ends", "0123456\n89abcde\t", R"("0123456\n89abcde\t")"},
      {"backslash after high bytes", "\xc3\xa9\xc3\xa9\xc3\xa9\\zz", "\"\xc3\xa9\xc3\xa9\xc3\xa9\\\\zz\""},
      {"space and tilde are plain", "        ~~~~~~~~", R"("        ~~~~~~~~")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string out = "prefix:";
    write_string(out, c.text);
    EXPECT_EQ(out, "prefix:" + c.written);
    EXPECT_EQ(write_compact(Value(c.text)), c.written);
  }
}

TEST(WriterTest, KnowsTextsItCopiesUnchanged) {
  const struct {
    std::string text;
    bool plain;
  } cases[] = {
      {"", true},
      {"short", true},
      {"a long plain text of more than eight bytes ~", true},
      {"a long text with a quote\" near its end", false},
      {"0123456789abcde\\", false},
      {"0123456789abcdef\x7f", true},
      {"01234567\n", false},
      {"0123456789\xc3\xa9", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_plain_ascii(c.text), c.plain);
    std::string out;
    write_string(out, c.text);
    if (c.plain) {
      EXPECT_EQ(out, '"' + c.text + '"');
    }
  }
}

// Texts are scanned sixteen bytes at a time, then eight, then one: every
// kind of byte at every offset of texts up to three blocks long must be
// found, or passed over, as a byte-at-a-time writer would.
TEST(WriterTest, FindsEveryByteToEscapeAtEveryOffset) {
  const auto escaped = [](std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
      const auto c = static_cast<unsigned char>(ch);
      if (c == '"' || c == '\\') {
        out += '\\';
        out += ch;
      } else if (c == '\n') {
        out += "\\n";
      } else if (c < 0x20) {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
      } else {
        out += ch;
      }
    }
    return out + '"';
  };
  const struct {
    char byte;
    bool plain;  // what is_plain_ascii says of a text holding it
  } bytes[] = {{'"', false},   {'\\', false},  {'\n', false},  {'\x01', false}, {'\x1f', false},
               {'\0', false},  {' ', true},     {'~', true},    {'\x7f', true},  {'\x80', false},
               {'\xff', false}};
  for (std::size_t length = 1; length <= 48; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const auto& b : bytes) {
        std::string text(length, 'a');
        text[at] = b.byte;
        SCOPED_TRACE(testing::Message() << "length " << length << ", byte "
                                        << int(static_cast<unsigned char>(b.byte)) << " at "
                                        << at);
        EXPECT_EQ(is_plain_ascii(text), b.plain);
        std::string out;
        write_string(out, text);
        ASSERT_EQ(out, escaped(text));
      }
    }
  }
}

TEST(WriterTest, EscapesKeysLikeStrings) {
  Object object;
  object.add("a\"\n", true);
  EXPECT_EQ(write_compact(object), R"({"a\"\n":true})");
}

TEST(WriterTest, WritesFloatsThatReadBackUnchanged) {
  const struct {
    double value;
    std::string text;
  } cases[] = {
      {1.0, "1.0"},
      {0.5, "0.5"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {1e300, "1e+300"},
      {-2.5e-8, "-2.5e-08"},
      {123456789.0, "123456789.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string written = write_compact(Value::floating(c.value));
    EXPECT_EQ(written, c.text);
    auto document = Document::parse(written);
    ASSERT_TRUE(document.has_value()) << document.error().message();
    ASSERT_EQ(document->root().type(), Type::Float);
    EXPECT_EQ(document->root().as_float(), c.value);
  }
}

TEST(WriterTest, WritesNonFiniteFloatsAsNull) {
  EXPECT_EQ(write_compact(Value::floating(std::numeric_limits<double>::infinity())), "null");
  EXPECT_EQ(write_compact(Value::floating(std::numeric_limits<double>::quiet_NaN())), "null");
}

}  // namespace
}  // namespace json
