/*
 * Fields reads a record against one list of field names, either from a JSON object by name or from
 * a JSON array by position. The read_* helpers read numbers, strings, bytes, enum names, tagged
 * variants and arrays. Each refusal is an Error whose message ends with the position of the
 * element at fault. Exact messages keep type, range, length, missing and duplicate faults apart.
 */
#include "json/record.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/document.hpp"

namespace json {
namespace {

// Field indices passed to required, optional and nullable are positions in this list, so 0 is name
// and 3 is note. In an array record they are also element positions.
constexpr std::array<std::string_view, 4> kNames = {"name", "count", "tags", "note"};

// The tables below hold only well-formed JSON; a typo shows as a failure here.
Document parse(std::string text) {
  auto document = Document::parse(std::move(text));
  if (document) return std::move(*document);
  ADD_FAILURE() << document.error().message();
  // Falling back to a parsed "null" lets the test go on after ADD_FAILURE, and the case then fails
  // on its own checks.
  return std::move(*Document::parse("null"));
}

// The error message, or "no error" when the read succeeded.
template <typename T>
std::string message_of(const Result<T>& result) {
  return result ? "no error" : result.error().message();
}

// "ok {value}" or the error message, so that one table can hold both outcomes.
template <typename T>
std::string outcome(const Result<T>& result) {
  if (!result) return result.error().message();
  // std::to_string limits T to arithmetic types. read_enum and read_tag give an index, so "ok 1"
  // means the second name.
  return "ok " + std::to_string(*result);
}

// Unknown keys such as "extra" are skipped. When a field is absent, required gives an error that
// names the field and points at the record, while optional gives an empty result. A present null
// counts as present for optional.
TEST(FieldsTest, ReadsAnObjectByNameIgnoringUnknownKeys) {
  const Document document = parse(R"({"count": 2, "extra": [1], "name": "n", "note": null})");
  auto fields = Fields::read(document.root(), "X", kNames);
  ASSERT_TRUE(fields.has_value()) << fields.error().message();
  auto name = fields->required(0);
  ASSERT_TRUE(name.has_value()) << name.error().message();
  EXPECT_EQ(name->as_string(), "n");
  auto count = fields->required(1);
  ASSERT_TRUE(count.has_value()) << count.error().message();
  EXPECT_EQ(count->as_unsigned(), 2u);
  EXPECT_FALSE(fields->optional(2).has_value());
  EXPECT_EQ(message_of(fields->required(2)), "missing field `tags` at line 1 column 1");
  ASSERT_TRUE(fields->optional(3).has_value());
  EXPECT_TRUE(fields->optional(3)->is_null());
}

// An array is read by position, so element i fills field i, and a null in the last place still
// counts as present.
TEST(FieldsTest, ReadsAnArrayByPosition) {
  const Document document = parse(R"(["n", 2, ["t"], null])");
  auto fields = Fields::read(document.root(), "X", kNames);
  ASSERT_TRUE(fields.has_value()) << fields.error().message();
  EXPECT_EQ(fields->required(0).value().as_string(), "n");
  EXPECT_EQ(fields->required(1).value().as_unsigned(), 2u);
  EXPECT_EQ(fields->required(2).value().size(), 1u);
  EXPECT_TRUE(fields->optional(3).has_value());
}

// The last argument lets an array be as short as two elements. Fields past its end read as absent,
// and required reports them missing by name.
TEST(FieldsTest, AcceptsAShortArrayDownToTheMinimumLength) {
  const Document document = parse(R"(["n", 2])");
  auto fields = Fields::read(document.root(), "X", kNames, 2);
  ASSERT_TRUE(fields.has_value()) << fields.error().message();
  EXPECT_EQ(fields->required(1).value().as_unsigned(), 2u);
  EXPECT_FALSE(fields->optional(2).has_value());
  EXPECT_EQ(message_of(fields->required(3)), "missing field `note` at line 1 column 1");
}

TEST(FieldsTest, RefusesBadRecords) {
  const struct {
    const char* label;
    std::string text;
    std::string message;
  } cases[] = {
      {"short array", R"(["n", 2])",
       "invalid length 2, expected struct X with 4 elements at line 1 column 1"},
      {"long array", R"([1, 2, 3, 4, 5])",
       "invalid length 5, expected struct X with 4 elements at line 1 column 1"},
      {"duplicate field", "{\"name\": \"a\",\n \"count\": 1,\n \"name\": \"b\"}",
       "duplicate field `name` at line 3 column 2"},
      {"number", "\n 5", "invalid type: integer `5`, expected struct X at line 2 column 2"},
      {"string", R"("n")", "invalid type: string \"n\", expected struct X at line 1 column 1"},
      {"null", "null", "invalid type: null, expected struct X at line 1 column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Document document = parse(c.text);
    auto fields = Fields::read(document.root(), "X", kNames);
    ASSERT_FALSE(fields.has_value());
    EXPECT_EQ(fields.error().message(), c.message);
  }
}

// nullable treats null as absence: name is null and tags is absent, and both give an empty result.
// The zero count is present.
TEST(FieldsTest, NullableTreatsNullLikeAbsence) {
  const Document document = parse(R"({"name": null, "count": 0})");
  auto fields = Fields::read(document.root(), "X", kNames);
  ASSERT_TRUE(fields.has_value()) << fields.error().message();
  EXPECT_FALSE(fields->nullable(0).has_value());  // null
  ASSERT_TRUE(fields->nullable(1).has_value());   // present
  EXPECT_EQ(fields->nullable(1)->as_unsigned(), 0u);
  EXPECT_FALSE(fields->nullable(2).has_value());  // absent
}

// Each reader is wrapped in a captureless lambda so it converts to the plain function pointer
// Read. A number of the right kind but outside the target range is an invalid value. Anything of
// another kind is an invalid type, including an integral float such as 1e3, and "-0".
// "-9223372036854775809" falls below int64 and parses as a float, so it is a type error, not a
// range error.
TEST(ReadNumberTest, ChecksTypeAndRange) {
  using Read = std::string (*)(Element);
  const Read u8 = [](Element e) { return outcome(read_u8(e)); };
  const Read u16 = [](Element e) { return outcome(read_u16(e)); };
  const Read u32 = [](Element e) { return outcome(read_u32(e)); };
  const Read u64 = [](Element e) { return outcome(read_u64(e)); };
  const Read i64 = [](Element e) { return outcome(read_i64(e)); };
  const struct {
    const char* text;
    Read read;
    std::string outcome;
  } cases[] = {
      {"255", u8, "ok 255"},
      {"256", u8, "invalid value: integer `256`, expected u8 at line 1 column 1"},
      {"65535", u16, "ok 65535"},
      {"70000", u16, "invalid value: integer `70000`, expected u16 at line 1 column 1"},
      {"4294967296", u32, "invalid value: integer `4294967296`, expected u32 at line 1 column 1"},
      {"18446744073709551615", u64, "ok 18446744073709551615"},
      {"-1", u64, "invalid value: integer `-1`, expected u64 at line 1 column 1"},
      {"1.5", u64, "invalid type: floating point `1.5`, expected u64 at line 1 column 1"},
      {"1e3", u64, "invalid type: floating point `1e3`, expected u64 at line 1 column 1"},
      {R"("x")", u64, "invalid type: string \"x\", expected u64 at line 1 column 1"},
      {R"("a\"b\u0001")", u64,
       R"(invalid type: string "a\"b\u{1}", expected u64 at line 1 column 1)"},
      {"true", u64, "invalid type: boolean `true`, expected u64 at line 1 column 1"},
      {"null", u64, "invalid type: null, expected u64 at line 1 column 1"},
      {"[1]", u64, "invalid type: sequence, expected u64 at line 1 column 1"},
      {"{}", u64, "invalid type: map, expected u64 at line 1 column 1"},
      {"9223372036854775807", i64, "ok 9223372036854775807"},
      {"-9223372036854775808", i64, "ok -9223372036854775808"},
      {"9223372036854775808", i64,
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 1"},
      {"-9223372036854775809", i64,
       "invalid type: floating point `-9223372036854775809`, expected i64 at line 1 column 1"},
      {"-0", i64, "invalid type: floating point `-0`, expected i64 at line 1 column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Document document = parse(c.text);
    EXPECT_EQ(c.read(document.root()), c.outcome);
  }
}

// The error points at the element, column 2 inside the array, not at the array itself.
TEST(ReadScalarTest, RefusesOtherTypes) {
  const Document document = parse("[5]");
  EXPECT_EQ(message_of(read_string(document.root().element(0))),
            "invalid type: integer `5`, expected a string at line 1 column 2");
}

// An empty expected message marks a case that must succeed. Each element goes through the u8
// check, so an error points at the bad element (`256` at column 5). A non-array is refused as not
// a sequence.
TEST(ReadBytesTest, ReadsNumbersUpTo255) {
  const struct {
    const char* text;
    std::vector<std::uint8_t> bytes;
    std::string message;
  } cases[] = {
      {"[0, 255, 7]", {0, 255, 7}, ""},
      {"[]", {}, ""},
      {"[1, 256]", {}, "invalid value: integer `256`, expected u8 at line 1 column 5"},
      {"[-1]", {}, "invalid value: integer `-1`, expected u8 at line 1 column 2"},
      {"[1.0]", {}, "invalid type: floating point `1.0`, expected u8 at line 1 column 2"},
      {R"("ab")", {}, "invalid type: string \"ab\", expected a sequence at line 1 column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Document document = parse(c.text);
    auto bytes = read_bytes(document.root());
    if (c.message.empty()) {
      ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
      EXPECT_EQ(*bytes, c.bytes);
    } else {
      ASSERT_FALSE(bytes.has_value());
      EXPECT_EQ(bytes.error().message(), c.message);
    }
  }
}

// The list of names in the message depends on its length: one name stands alone, two are joined by
// "or", and three or more follow "one of". The unknown name is shown in display form, so NUL, the
// escape byte and the line feed appear escaped.
TEST(ReadEnumTest, ListsTheNamesInUnknownVariantErrors) {
  constexpr std::array<std::string_view, 1> kOne = {"only"};
  constexpr std::array<std::string_view, 2> kTwo = {"manual", "timer"};
  constexpr std::array<std::string_view, 3> kMany = {"draft", "published", "archived"};
  const struct {
    const char* label;
    std::string text;
    std::span<const std::string_view> names;
    std::string outcome;
  } cases[] = {
      {"found", R"("timer")", kTwo, "ok 1"},
      {"one name", R"("x")", kOne, "unknown variant `x`, expected `only` at line 1 column 1"},
      {"two names", R"("x")", kTwo,
       "unknown variant `x`, expected `manual` or `timer` at line 1 column 1"},
      {"many names", R"("Draft")", kMany,
       "unknown variant `Draft`, expected one of `draft`, `published`, `archived` at line 1 column "
       "1"},
      {"not a string", "1", kTwo,
       "invalid type: integer `1`, expected a string at line 1 column 1"},
      {"control characters, escaped in the message", R"("pub\u0000l\u001b[2Ji\nshed")", kTwo,
       "unknown variant `pub\\0l\\u{1b}[2Ji\\nshed`, expected `manual` or `timer` at line 1 "
       "column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Document document = parse(c.text);
    EXPECT_EQ(outcome(read_enum(document.root(), c.names)), c.outcome);
  }
}

// read_tag finds the tag key anywhere in the object and returns the index of its value in the
// names. An unknown name points at the value, column 10 after `{"kind": `. A repeated tag points
// at its second key, column 19, and a missing tag points at the object.
TEST(ReadTagTest, FindsTheVariantByItsOwnKey) {
  constexpr std::array<std::string_view, 2> kKinds = {"manual", "timer"};
  const struct {
    const char* label;
    std::string text;
    std::string outcome;
  } cases[] = {
      {"tag first", R"({"kind": "timer", "seconds": 5})", "ok 1"},
      {"tag last", R"({"seconds": 5, "kind": "manual"})", "ok 0"},
      {"unknown variant", R"({"kind": "nap"})",
       "unknown variant `nap`, expected `manual` or `timer` at line 1 column 10"},
      {"missing tag", R"({"seconds": 5})", "missing field `kind` at line 1 column 1"},
      {"repeated tag", R"({"kind": "timer", "kind": "manual"})",
       "duplicate field `kind` at line 1 column 19"},
      {"not an object", "[]",
       "invalid type: sequence, expected internally tagged enum StepKind at line 1 column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Document document = parse(c.text);
    EXPECT_EQ(outcome(read_tag(document.root(), "kind", "StepKind", kKinds)), c.outcome);
  }
}

// A variant whose two alternatives are both numbers, so that only the
// position of each reader decides which one is built.
using Wait = std::variant<std::uint64_t, std::int64_t>;

// read_one_field reads a one-field record: the named member of an object, with other keys ignored,
// or the single element of a one-element array. That value then goes to the given reader.
Result<std::uint64_t> read_seconds(Element object) {
  return read_one_field(object, "Seconds", "seconds", read_u64);
}

Result<std::int64_t> read_offset(Element object) {
  return read_one_field(object, "Offset", "offset", read_i64);
}

// Length errors name the struct passed in, "Seconds". A fault in the value itself keeps the
// reader's message and the value's position, column 13 for -1.
TEST(ReadOneFieldTest, ReadsTheFieldOrSaysWhatIsWrong) {
  const struct {
    const char* label;
    std::string text;
    std::string outcome;
  } cases[] = {
      {"object", R"({"other": true, "seconds": 5})", "ok 5"},
      {"array", "[7]", "ok 7"},
      {"missing", R"({"other": 1})", "missing field `seconds` at line 1 column 1"},
      {"repeated", R"({"seconds": 1, "seconds": 2})",
       "duplicate field `seconds` at line 1 column 16"},
      {"longer array", "[1, 2]",
       "invalid length 2, expected struct Seconds with 1 elements at line 1 column 1"},
      {"the field's own fault", R"({"seconds": -1})",
       "invalid value: integer `-1`, expected u64 at line 1 column 13"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Document document = parse(c.text);
    EXPECT_EQ(outcome(read_seconds(document.root())), c.outcome);
  }
}

// The tag's index in kKinds picks both the reader and the alternative. "shift" at index 1 runs
// read_offset, building the int64 alternative even though both alternatives are numbers. The
// chosen reader gets the tagged object with its other keys, and its own error, such as a missing
// seconds, passes through unchanged.
TEST(ReadTaggedTest, TheTagAtPositionIBuildsAlternativeI) {
  constexpr std::array<std::string_view, 2> kKinds = {"timer", "shift"};
  const struct {
    const char* label;
    std::string text;
    std::string outcome;
  } cases[] = {
      {"first", R"({"kind": "timer", "seconds": 5})", "alternative 0: 5"},
      {"second", R"({"offset": -3, "kind": "shift"})", "alternative 1: -3"},
      {"unknown tag", R"({"kind": "nap"})",
       "unknown variant `nap`, expected `timer` or `shift` at line 1 column 10"},
      {"the alternative's own fault", R"({"kind": "timer"})",
       "missing field `seconds` at line 1 column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Document document = parse(c.text);
    auto wait =
        read_tagged<Wait, read_seconds, read_offset>(document.root(), "kind", "Wait", kKinds);
    if (!wait) {
      EXPECT_EQ(wait.error().message(), c.outcome);
      continue;
    }
    // std::visit turns whichever number the variant holds into text, and index() shows which
    // alternative was built.
    const std::string value = std::visit([](auto v) { return std::to_string(v); }, *wait);
    EXPECT_EQ("alternative " + std::to_string(wait->index()) + ": " + value, c.outcome);
  }
}

TEST(ReadArrayTest, PositionsTheErrorAtTheBadElement) {
  const Document document = parse("[1,\n \"x\"]");
  auto numbers = read_array(document.root(), read_u64);
  ASSERT_FALSE(numbers.has_value());
  EXPECT_EQ(numbers.error().message(),
            "invalid type: string \"x\", expected u64 at line 2 column 2");
}

}  // namespace
}  // namespace json
