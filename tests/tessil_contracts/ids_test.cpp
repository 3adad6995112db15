#include "tessil_contracts/ids.hpp"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "json/document.hpp"
#include "json/writer.hpp"

namespace tessil_contracts {
namespace {

constexpr const char* kCanonical = "67e55044-10b1-426f-9247-bb680e5fe0c8";

static_assert(!std::is_convertible_v<TenantId, WorkspaceId>);
static_assert(!std::is_convertible_v<WorkspaceId, TenantId>);
static_assert(!std::is_convertible_v<Uuid, KeyId>);

TEST(UuidTest, ParsesEveryStandardForm) {
  const struct {
    const char* label;
    const char* text;
  } cases[] = {
      {"hyphenated", "67e55044-10b1-426f-9247-bb680e5fe0c8"},
      {"upper case", "67E55044-10B1-426F-9247-BB680E5FE0C8"},
      {"mixed case", "67e55044-10B1-426f-9247-Bb680e5fE0c8"},
      {"plain digits", "67e5504410b1426f9247bb680e5fe0c8"},
      {"plain upper case", "67E5504410B1426F9247BB680E5FE0C8"},
      {"braces", "{67e55044-10b1-426f-9247-bb680e5fe0c8}"},
      {"urn", "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8"},
      {"urn upper-case digits", "urn:uuid:67E55044-10B1-426F-9247-BB680E5FE0C8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto uuid = Uuid::parse(c.text);
    ASSERT_TRUE(uuid.has_value()) << uuid.error();
    EXPECT_EQ(uuid->to_string(), kCanonical);
  }
}

TEST(UuidTest, DescribesTheFaultOfAMalformedText) {
  const struct {
    const char* label;
    std::string text;
    const char* description;
  } cases[] = {
      {"empty", "", "invalid length: expected 32, 36, 38 or 45 characters, found 0"},
      {"short", "abc", "invalid length: expected 32, 36, 38 or 45 characters, found 3"},
      {"one digit short", "67e55044-10b1-426f-9247-bb680e5fe0c",
       "invalid length: expected 32, 36, 38 or 45 characters, found 35"},
      {"one digit long", "67e55044-10b1-426f-9247-bb680e5fe0c88",
       "invalid length: expected 32, 36, 38 or 45 characters, found 37"},
      {"not hex", "67e55044-10b1-426f-9247-bb680e5fz0c8",
       "invalid character: expected a hexadecimal digit, found \"z\" at index 32"},
      {"not hex in plain digits", "g7e5504410b1426f9247bb680e5fe0c8",
       "invalid character: expected a hexadecimal digit, found \"g\" at index 0"},
      {"hyphen moved", "67e5504-410b1-426f-9247-bb680e5fe0c8",
       "invalid character: expected a hexadecimal digit, found \"-\" at index 7"},
      {"hyphen replaced", "67e55044_10b1-426f-9247-bb680e5fe0c8",
       "invalid character: expected `-`, found \"_\" at index 8"},
      {"control character", "67e55044-10b1-426f-9247-bb680e5fe0c\n",
       "invalid character: expected a hexadecimal digit, found \"\\n\" at index 35"},
      {"non-ASCII counts as one character", "67e55044-10b1-426f-9247-bb680e5fe0c\xC3\xA9",
       "invalid character: expected a hexadecimal digit, found \"\xC3\xA9\" at index 35"},
      {"opening brace missing", "(67e55044-10b1-426f-9247-bb680e5fe0c8}",
       "invalid character: expected `{`, found \"(\" at index 0"},
      {"braces mismatched", "{67e55044-10b1-426f-9247-bb680e5fe0c8)",
       "invalid character: expected `}`, found \")\" at index 37"},
      {"bad digit inside braces", "{67e55044-10b1-426f-9247-bb680e5fe0cX}",
       "invalid character: expected a hexadecimal digit, found \"X\" at index 36"},
      {"wrong urn prefix", "urn:uuic:67e55044-10b1-426f-9247-bb680e5fe0c8",
       "invalid prefix: expected `urn:uuid:`, found \"urn:uuic:\""},
      {"upper-case urn prefix", "URN:UUID:67e55044-10b1-426f-9247-bb680e5fe0c8",
       "invalid prefix: expected `urn:uuid:`, found \"URN:UUID:\""},
      {"bad digit after urn", "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c.",
       "invalid character: expected a hexadecimal digit, found \".\" at index 44"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto uuid = Uuid::parse(c.text);
    ASSERT_FALSE(uuid.has_value()) << uuid->to_string();
    EXPECT_EQ(uuid.error(), c.description);
  }
}

TEST(UuidTest, WritesLowerCaseHyphenatedText) {
  const auto uuid = Uuid::from_bytes({0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99,
                                      0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF});
  EXPECT_EQ(uuid.to_string(), "00112233-4455-6677-8899-aabbccddeeff");
  EXPECT_EQ(Uuid().to_string(), "00000000-0000-0000-0000-000000000000");
}

TEST(UuidTest, OrdersByUnsignedBytesFromTheFirst) {
  const auto low = *Uuid::parse("7fffffff-ffff-ffff-ffff-ffffffffffff");
  const auto high = *Uuid::parse("80000000-0000-0000-0000-000000000000");
  EXPECT_LT(low, high);
  EXPECT_LT(*Uuid::parse("00000000-0000-0000-0000-0000000000fe"),
            *Uuid::parse("00000000-0000-0000-0000-0000000000ff"));
}

TEST(IdentifierTest, JsonAcceptsAnyFormAndWritesTheCanonicalOne) {
  for (const char* input :
       {R"("67E5504410B1426F9247BB680E5FE0C8")", R"("{67e55044-10b1-426f-9247-bb680e5fe0c8}")",
        R"("67e55044-10b1-426f-9247-bb680e5fe0c8")"}) {
    SCOPED_TRACE(input);
    auto document = json::Document::parse(input);
    ASSERT_TRUE(document.has_value()) << document.error().message();
    auto id = KeyId::from_json(document->root());
    ASSERT_TRUE(id.has_value()) << id.error().message();
    EXPECT_EQ(json::write_compact(id->to_json()), std::string("\"") + kCanonical + "\"");
    EXPECT_EQ(*id, KeyId::from_uuid(*Uuid::parse(kCanonical)));
  }
}

TEST(IdentifierTest, JsonRefusesWithPositionedErrors) {
  const struct {
    const char* input;
    const char* message;
  } cases[] = {
      {R"({"id": 7})", "invalid type: integer `7`, expected a UUID string at line 1 column 8"},
      {R"({"id": "nope"})",
       "UUID parsing failed: invalid length: expected 32, 36, 38 or 45 characters, found 4 at "
       "line 1 column 8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto document = json::Document::parse(c.input);
    ASSERT_TRUE(document.has_value()) << document.error().message();
    auto id = PolicyId::from_json(document->root().member(0).value());
    ASSERT_FALSE(id.has_value());
    EXPECT_EQ(id.error().message(), c.message);
  }
}

TEST(IdentifierTest, ParseGivesTheUuidParsersDescription) {
  auto id = WorkspaceId::parse("xyz");
  ASSERT_FALSE(id.has_value());
  EXPECT_EQ(id.error(), "invalid length: expected 32, 36, 38 or 45 characters, found 3");
}

}  // namespace
}  // namespace tessil_contracts
