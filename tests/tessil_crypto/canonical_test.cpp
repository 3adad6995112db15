/*
 * Checks to_canonical_json, which turns a JSON tree into one fixed byte string. Object members are
 * sorted by the UTF-8 bytes of their keys, with no white space, integers and literals as written,
 * and strings with certain character pairs composed and minimal escapes. Floating-point numbers
 * anywhere are refused, named by the dotted path of the first one met in sorted order. Keys that
 * become equal after composition are also refused. Records reach it through a to_json member or a
 * free to_json function.
 */
#include "tessil_crypto/canonical.hpp"

#include <gtest/gtest.h>

#include <string>

#include "json/document.hpp"
#include "json/value.hpp"

namespace tessil_crypto {
namespace {

// Parses text into an owned Value. A parse failure is reported without ending the test, and the
// empty Value returned then makes the later checks fail.
json::Value tree(const std::string& text) {
  auto document = json::Document::parse(text);
  if (!document) {
    ADD_FAILURE() << document.error().message();
    return json::Value();
  }
  return json::Value::from_element(document->root());
}

const std::string kFloatAdvice =
    " cannot be canonicalised; use an integer or a decimal string in signed contracts";

TEST(CanonicalJsonTest, WritesTheCanonicalBytes) {
  const struct {
    const char* label;
    std::string json;
    std::string canonical;
  } cases[] = {
      {"members sorted", R"({"b": 1, "a": 2})", R"({"a":2,"b":1})"},
      {"other order and white space", "{\n  \"a\" : 2 ,\t\"b\":1 }", R"({"a":2,"b":1})"},
      {"upper case before lower case", R"({"a": 1, "Z": 2})", R"({"Z":2,"a":1})"},
      {"non-ASCII key after ASCII keys", R"({"\u00e9": 1, "~": 2, "z": 3})",
       "{\"z\":3,\"~\":2,\"\xc3\xa9\":1}"},
      // UTF-16 would put U+1F600 (D83D DE00) first; its UTF-8 bytes F0 9F 98 80
      // come after those of U+FF01, EF BC 81.
      {"keys by UTF-8 bytes, not UTF-16 units", R"({"\ud83d\ude00": 1, "\uff01": 2})",
       "{\"\xef\xbc\x81\":2,\"\xf0\x9f\x98\x80\":1}"},
      {"nested containers sorted", R"({"b": {"d": 1, "c": [{"f": 1, "e": 2}]}, "a": null})",
       R"({"a":null,"b":{"c":[{"e":2,"f":1}],"d":1}})"},
      {"repeated key in a text keeps the last", R"({"a": 1, "a": 2})", R"({"a":2})"},
      {"array order kept", R"([3, 1, 2])", "[3,1,2]"},
      {"integers", "[0, -1, 18446744073709551615, -9223372036854775808]",
       "[0,-1,18446744073709551615,-9223372036854775808]"},
      {"literals", "[true, false, null]", "[true,false,null]"},
      {"empty containers", R"({"b": {}, "a": []})", R"({"a":[],"b":{}})"},
      {"empty array", "[]", "[]"},
      {"empty object", "{}", "{}"},
      {"e and combining acute", R"("e\u0301")", "\"\xc3\xa9\""},
      {"precomposed e acute", R"("\u00e9")", "\"\xc3\xa9\""},
      {"composed inside a text", R"("cafe\u0301 na\u0303o")", "\"caf\xc3\xa9 n\xc3\xa3o\""},
      {"second mark kept", R"("A\u0301\u0301")", "\"\xc3\x81\xcc\x81\""},
      {"caron", R"("Z\u030c")", "\"\xc5\xbd\""},
      {"y and diaeresis", R"("y\u0308")", "\"\xc3\xbf\""},
      {"Y and diaeresis unchanged", R"("Y\u0308")", "\"Y\xcc\x88\""},
      {"N and acute unchanged", R"("N\u0301")", "\"N\xcc\x81\""},
      {"cedilla unchanged", R"("c\u0327")", "\"c\xcc\xa7\""},
      {"macron unchanged", R"("a\u0304")", "\"a\xcc\x84\""},
      {"mark after another base unchanged", R"("x\u0301")", "\"x\xcc\x81\""},
      {"lone mark unchanged", R"("\u0301e")",
       "\"\xcc\x81"
       "e\""},
      {"key composed", R"({"e\u0301": 1})", "{\"\xc3\xa9\":1}"},
      {"U+0001", R"("\u0001")", R"("\u0001")"},
      {"tab", R"("a\tb")", R"("a\tb")"},
      {"named escapes", R"("\"\\\b\f\n\r\u001F")", R"("\"\\\b\f\n\r\u001f")"},
      {"DEL, U+2028 and slash unescaped", R"("\u007f\u2028\/")", "\"\x7f\xe2\x80\xa8/\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto canonical = to_canonical_json(tree(c.json));
    ASSERT_TRUE(canonical.has_value()) << canonical.error().message();
    EXPECT_EQ(*canonical, c.canonical);
  }
}

// Any number written with a fraction, an exponent or as -0 counts as floating-point, even when its
// value is whole, as with 1.0. Paths join keys and array indices with dots, call the root <root>
// and use the composed form of a key. Members are visited in sorted order, so a.c is reported
// although b comes first in the text. In the last row the float error wins over a duplicate key in
// the same object.
TEST(CanonicalJsonTest, RefusesFloatsAndKeysEqualAfterComposition) {
  const struct {
    const char* label;
    std::string json;
    std::string message;
  } cases[] = {
      {"float at the root", "1.5",
       "canonical serialization failed: floating-point number at <root>" + kFloatAdvice},
      {"negative zero", "-0",
       "canonical serialization failed: floating-point number at <root>" + kFloatAdvice},
      {"one point zero", "1.0",
       "canonical serialization failed: floating-point number at <root>" + kFloatAdvice},
      {"float in an array in an object", R"({"items": [{"name": "x", "price": 1.5}]})",
       "canonical serialization failed: floating-point number at items.0.price" + kFloatAdvice},
      {"float in a nested array", "[1, [2, 1e3]]",
       "canonical serialization failed: floating-point number at 1.1" + kFloatAdvice},
      {"path holds the composed key", R"({"e\u0301": [0, 0.5]})",
       "canonical serialization failed: floating-point number at \xc3\xa9.1" + kFloatAdvice},
      {"first float in key order", R"({"b": 1.5, "a": {"c": 2.5}})",
       "canonical serialization failed: floating-point number at a.c" + kFloatAdvice},
      {"duplicate after composition", R"({"e\u0301": 1, "\u00e9": 2})",
       "canonical serialization failed: duplicate object key \"\xc3\xa9\" after Unicode "
       "normalisation"},
      {"member value checked before the duplicate", R"({"e\u0301": 1, "\u00e9": 2, "z": 0.5})",
       "canonical serialization failed: floating-point number at z" + kFloatAdvice},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto canonical = to_canonical_json(tree(c.json));
    ASSERT_FALSE(canonical.has_value());
    EXPECT_EQ(canonical.error().message(), c.message);
  }
}

// A tree built in code can hold the same key twice, unlike parsed text where the last one wins.
// Such a tree is refused, and the key is shown with JSON escapes.
TEST(CanonicalJsonTest, RefusesKeysGivenTwiceInABuiltTree) {
  json::Object object;
  object.add("k\t", json::Value::unsigned_integer(1)).add("k\t", json::Value::unsigned_integer(2));
  auto canonical = to_canonical_json(json::Value(std::move(object)));
  ASSERT_FALSE(canonical.has_value());
  EXPECT_EQ(
      canonical.error().message(),
      R"(canonical serialization failed: duplicate object key "k\t" after Unicode normalisation)");
}

// Keys are composed before sorting, so the composed key sorts by its multi-byte form rather than
// by the plain letter it started with.
TEST(CanonicalJsonTest, SortsMembersByTheirComposedKeys) {
  auto canonical = to_canonical_json(tree(R"({"b": ["o\u0302"], "a\u0301": -3, "a": {}})"));
  ASSERT_TRUE(canonical.has_value()) << canonical.error().message();
  // The composed key sorts by its bytes, after every ASCII key.
  EXPECT_EQ(*canonical, "{\"a\":{},\"b\":[\"\xc3\xb4\"],\"\xc3\xa1\":-3}");
}

// A member visited after a deeper one is named by its own path only.
TEST(CanonicalJsonTest, NamesEachFloatByItsOwnPath) {
  const struct {
    const char* label;
    std::string json;
    std::string where;
  } cases[] = {
      {"after a nested object", R"({"a": [{"b": 1}], "c": 1.5})", "c"},
      {"after a nested array", R"([[1, [2]], 0.5])", "1"},
  };
  // The path must be trimmed on leaving each nested container; otherwise deeper keys or indices
  // would stay in the reported path.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto canonical = to_canonical_json(tree(c.json));
    ASSERT_FALSE(canonical.has_value());
    EXPECT_EQ(canonical.error().message(),
              "canonical serialization failed: floating-point number at " + c.where + kFloatAdvice);
  }
}

// Record with a to_json member; its members come out sorted although they are added as b then a.
struct WithMember {
  json::Value to_json() const { return json::Object().add("b", true).add("a", nullptr); }
};

struct WithFreeFunction {
  std::string name;
};
// Free-function form for a record with no to_json member; its name value is composed on the way
// out.
json::Value to_json(const WithFreeFunction& record) {
  return json::Object().add("name", record.name);
}

TEST(CanonicalJsonTest, TakesARecordThroughItsJsonTree) {
  auto from_member = to_canonical_json(WithMember{});
  ASSERT_TRUE(from_member.has_value()) << from_member.error().message();
  EXPECT_EQ(*from_member, R"({"a":null,"b":true})");
  auto from_free_function = to_canonical_json(WithFreeFunction{"e\xcc\x81"});
  ASSERT_TRUE(from_free_function.has_value()) << from_free_function.error().message();
  EXPECT_EQ(*from_free_function, "{\"name\":\"\xc3\xa9\"}");
}

}  // namespace
}  // namespace tessil_crypto
