/*
 * Checks kKeyStatusNames, which maps each KeyStatus to a lower-case JSON name and back. json_name
 * and to_json print a status. read turns a parsed JSON value into a status, or into an error that
 * carries the value's line and column.
 */
#include "tessil_crypto/key_status.hpp"

#include <gtest/gtest.h>

#include <string>

#include "json/document.hpp"

namespace tessil_crypto {
namespace {

// A parse failure is passed on as the same error, so a syntax error is never taken for a refused
// name.
json::Result<KeyStatus> read(std::string json_text) {
  auto document = json::Document::parse(std::move(json_text));
  if (!document) return std::unexpected(document.error());
  return kKeyStatusNames.read(document->root());
}

TEST(KeyStatusTest, JsonNamesRoundTrip) {
  const struct {
    KeyStatus status;
    const char* name;
  } cases[] = {
      {KeyStatus::Active, "active"},           {KeyStatus::Rotating, "rotating"},
      {KeyStatus::Deprecated, "deprecated"},   {KeyStatus::Revoked, "revoked"},
      {KeyStatus::Compromised, "compromised"}, {KeyStatus::Destroyed, "destroyed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kKeyStatusNames.json_name(c.status), c.name);
    EXPECT_EQ(kKeyStatusNames.to_json(c.status), json::Value(c.name));
    auto status = read("\"" + std::string(c.name) + "\"");
    ASSERT_TRUE(status.has_value()) << status.error().message();
    EXPECT_EQ(*status, c.status);
  }
}

// Names match case-sensitively, so "Active" is refused. The message lists all six names, and the
// column points at the opening quote. A number is refused by its type before any name is looked
// up.
TEST(KeyStatusTest, RefusesOtherNames) {
  const struct {
    const char* json_text;
    const char* message;
  } cases[] = {
      {R"("x")",
       "unknown variant `x`, expected one of `active`, `rotating`, `deprecated`, `revoked`, "
       "`compromised`, `destroyed` at line 1 column 1"},
      {R"( "Active")",
       "unknown variant `Active`, expected one of `active`, `rotating`, `deprecated`, `revoked`, "
       "`compromised`, `destroyed` at line 1 column 2"},
      {"1", "invalid type: integer `1`, expected a string at line 1 column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json_text);
    auto status = read(c.json_text);
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().message(), c.message);
  }
}

}  // namespace
}  // namespace tessil_crypto
