/*
 * ObjectWriter appends one JSON object straight to a caller's string, one field at a time. Its
 * output must match, byte for byte, what write_compact gives for the same fields built as an
 * Object tree. The tests hold both paths side by side for every kind of field, for plain keys and
 * texts of each length up to forty, and for keys that need escaping.
 */
#include "json/object_writer.hpp"

#include <gtest/gtest.h>

#include "json/writer.hpp"

namespace json {
namespace {

TEST(ObjectWriterTest, WritesWhatTheTreeWriterWrites) {
  Object tree;
  tree.add("text", Value("a \"quoted\"\nline"));
  tree.add("n", Value::unsigned_integer(18446744073709551615ULL));
  tree.add("none", Value());
  tree.add("bytes", bytes_to_json(std::vector<std::uint8_t>{0, 7, 255}));
  tree.add("empty", bytes_to_json(std::vector<std::uint8_t>{}));
  Object inner;
  inner.add("k\u00e9y", Value(true));
  tree.add("tree", Value(inner));

  // The prefix shows that the writer appends to what the string already holds. The check waits
  // until the inner scope closes, by which point the object must be complete.
  std::string out = "prefix:";
  {
    ObjectWriter object(out);
    object.text("text", "a \"quoted\"\nline");
    object.unsigned_integer("n", 18446744073709551615ULL);
    object.null("none");
    object.bytes("bytes", std::vector<std::uint8_t>{0, 7, 255});
    object.bytes("empty", {});
    object.value("tree", Value(inner));
  }
  EXPECT_EQ(out, "prefix:" + write_compact(Value(tree)));

  std::string empty;
  { ObjectWriter object(empty); }
  EXPECT_EQ(empty, "{}");
}

// Literal keys and known-plain texts are copied in fixed-size moves chosen
// by length; every length a key or an id can have must come out whole.
TEST(ObjectWriterTest, CopiesPlainKeysAndTextsOfEveryLength) {
  const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMN";
  for (std::size_t length = 0; length <= 40; ++length) {
    SCOPED_TRACE(length);
    const std::string text = letters.substr(0, length);
    Object tree;
    tree.add("id", Value(text));
    tree.add(text, Value(text));
    std::string out;
    {
      ObjectWriter object(out);
      object.plain_text("id", text);
      object.plain_text(Key::any(text), text);
    }
    EXPECT_EQ(out, write_compact(Value(tree)));
  }
}

TEST(ObjectWriterTest, EscapesKeysThatAreNotLiterals) {
  std::string out;
  {
    ObjectWriter object(out);
    object.text(Key::any("plain"), "1");
    object.text(Key::any("a\"b\n"), "2");
    // The non-ASCII key is copied as raw UTF-8 bytes, not turned into a hex escape.
    object.plain_text(Key::any("caf\u00e9"), "3");
  }
  EXPECT_EQ(out, "{\"plain\":\"1\",\"a\\\"b\\n\":\"2\",\"caf\u00e9\":\"3\"}");
}

}  // namespace
}  // namespace json
