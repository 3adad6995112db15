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

}  // namespace
}  // namespace json
