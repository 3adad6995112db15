/*
 * Checks the slug identifier type. Creation keeps valid text byte for byte. Validation and
 * creation refuse bad text with the same InvalidIdentifier error, which names the first broken
 * rule. ProductId round-trips through JSON as a bare string, and its read errors carry the
 * position of the offending value. The static asserts at the end pin that SlugIdentifier
 * instantiations with different tag types do not convert into each other.
 */
#include "tessil_contracts/slug.hpp"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "json/document.hpp"
#include "json/writer.hpp"

namespace tessil_contracts {
namespace {

TEST(SlugTest, AcceptsValidSlugsUnchanged) {
  // Covers the shortest slug, hyphens between characters, a digit-only slug and 64 bytes; the "65
  // bytes" row below shows that 64 is the last accepted length.
  const std::string texts[] = {"a", "a-b", "0", "a1-b2-c3", std::string(64, 'x')};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    auto slug = Slug::create(text);
    ASSERT_TRUE(slug.has_value()) << slug.error().message();
    EXPECT_EQ(slug->as_str(), text);
  }
}

// Rows that break more than one rule pin the order of the checks: emptiness, then length, then the
// character set, then hyphens at either end, then consecutive hyphens. For example, 70 'A's are
// both too long and upper case but report the length, and "--" both starts with a hyphen and
// repeats it but reports the edge rule.
TEST(SlugTest, RefusesWithTheFirstBrokenRule) {
  const struct {
    const char* label;
    std::string text;
    const char* message;
  } cases[] = {
      {"empty", "", "invalid Slug identifier: must not be empty"},
      {"65 bytes", std::string(65, 'a'),
       "invalid Slug identifier: must be at most 64 bytes, got 65"},
      {"length before characters", std::string(70, 'A'),
       "invalid Slug identifier: must be at most 64 bytes, got 70"},
      {"upper case", "Corvane",
       "invalid Slug identifier: may contain only lowercase ASCII letters, digits and hyphens"},
      {"non-ASCII", "caf\xC3\xA9",
       "invalid Slug identifier: may contain only lowercase ASCII letters, digits and hyphens"},
      {"underscore", "a_b",
       "invalid Slug identifier: may contain only lowercase ASCII letters, digits and hyphens"},
      {"leading hyphen", "-a", "invalid Slug identifier: must not start or end with a hyphen"},
      {"trailing hyphen", "a-", "invalid Slug identifier: must not start or end with a hyphen"},
      {"two hyphens", "--", "invalid Slug identifier: must not start or end with a hyphen"},
      {"consecutive hyphens", "a--b",
       "invalid Slug identifier: must not contain consecutive hyphens"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto valid = Slug::validate(c.text);
    ASSERT_FALSE(valid.has_value());
    EXPECT_EQ(valid.error().kind(), tessil_error::CoreErrorKind::InvalidIdentifier);
    EXPECT_EQ(valid.error().message(), c.message);
    // create must refuse with an error equal to validate's, not just one with the same message.
    auto slug = Slug::create(c.text);
    ASSERT_FALSE(slug.has_value());
    EXPECT_EQ(slug.error(), valid.error());
  }
}

TEST(ProductIdTest, WritesAndReadsTheSlugText) {
  auto product = ProductId::create("corvane");
  ASSERT_TRUE(product.has_value()) << product.error().message();
  EXPECT_EQ(json::write_compact(product->to_json()), R"("corvane")");

  auto document = json::Document::parse(R"("corvane")");
  ASSERT_TRUE(document.has_value()) << document.error().message();
  auto read = ProductId::from_json(document->root());
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(*read, *product);
}

// Columns count from 1 at the JSON value, so the leading space in the first input puts the string
// at column 2.
TEST(ProductIdTest, ReadingRefusesWithPositionedErrors) {
  const struct {
    const char* input;
    const char* message;
  } cases[] = {
      {R"( "Corvane")",
       "invalid Slug identifier: may contain only lowercase ASCII letters, digits and hyphens at "
       "line 1 column 2"},
      {R"(7)", "invalid type: integer `7`, expected a string at line 1 column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto document = json::Document::parse(c.input);
    ASSERT_TRUE(document.has_value()) << document.error().message();
    auto read = ProductId::from_json(document->root());
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message(), c.message);
  }
}

using OtherSlugId = SlugIdentifier<struct OtherSlugIdTag>;
// Each tag type makes a separate identifier type and the asserts hold in both directions, so a
// ProductId cannot be passed where another slug identifier is expected.
static_assert(!std::is_convertible_v<ProductId, OtherSlugId>);
static_assert(!std::is_convertible_v<OtherSlugId, ProductId>);

}  // namespace
}  // namespace tessil_contracts
