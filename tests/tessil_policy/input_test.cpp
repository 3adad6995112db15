/*
 * Tests reading and writing PolicyInput as JSON. parse turns text into a document and then an
 * input, so syntax errors and field errors come back through the same Result. kHead and kTail are
 * joined around extra lines to build inputs that differ in one spot. The tests pin the written key
 * order, that reading reverses writing, that facts and context default to empty and unknown keys
 * are ignored, the exact error text with line and column for malformed inputs, and that
 * canonical_json matches canonicalising the to_json tree, errors included.
 */
#include "tessil_policy/input.hpp"

#include <gtest/gtest.h>

#include <string>

#include "json/document.hpp"
#include "json/writer.hpp"
#include "tessil_crypto/canonical.hpp"
#include "policy_fixtures.hpp"

namespace tessil_policy {
namespace {

// Returns the parse error unchanged when the text is not JSON, and otherwise the reader's result.
json::Result<PolicyInput> parse(const std::string& text) {
  auto document = json::Document::parse(text);
  if (!document) return std::unexpected(document.error());
  return read_policy_input(document->root());
}

// Replaces only the first occurrence. A missing pattern fails the test and returns the text
// unchanged, so the case still runs.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The first eight keys of an input, one per line (lines 2 to 9).
const std::string kHead = R"({
  "tenant_id": "6b4cb242-4a23-4596-a217-beaddbc496cb",
  "workspace_id": "92276658-1e27-41c0-8a6a-63ec24ede6a4",
  "product_id": "corvane",
  "resource_type": "workflow_instance",
  "resource_id": "5f0c7b8e-3d2a-4c19-8e6f-1a2b3c4d5e6f",
  "actor_type": "system",
  "actor_id": "corvane-engine",
  "action": "corvane:flow.start",
)";
const std::string kTail = R"(
  "requested_at": "2026-05-01T10:00:00Z",
  "schema_version": 1
})";

TEST(PolicyInputTest, WritesAllTwelveKeysInOrderWithEmptyMaps) {
  EXPECT_EQ(
      json::write_compact(to_json(policy_fixtures::input("corvane:flow.start"))),
      R"({"tenant_id":"6b4cb242-4a23-4596-a217-beaddbc496cb",)"
      R"("workspace_id":"92276658-1e27-41c0-8a6a-63ec24ede6a4","product_id":"corvane",)"
      R"("resource_type":"workflow_instance","resource_id":"5f0c7b8e-3d2a-4c19-8e6f-1a2b3c4d5e6f",)"
      R"("actor_type":"system","actor_id":"corvane-engine","action":"corvane:flow.start",)"
      R"("facts":{},"context":{},"requested_at":"2026-05-01T10:00:00Z","schema_version":1})");
}

TEST(PolicyInputTest, ReadsWhatItWrites) {
  PolicyInput input = policy_fixtures::input("corvane:flow.start");
  // A fact with an empty value checks that reading keeps it rather than dropping it.
  input.facts = {{"change_window", "open"}, {"empty", ""}};
  input.context = {{"template_version", "3"}};
  const std::string text = json::write_pretty(to_json(input));
  auto read = parse(text);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(*read, input);
}

TEST(PolicyInputTest, FactsAndContextDefaultToEmpty) {
  // The unknown key is skipped without error, and the missing facts and context read as empty
  // maps.
  auto read = parse(kHead + R"(  "unknown": [1, 2],)" + kTail);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(*read, policy_fixtures::input("corvane:flow.start"));
}

TEST(PolicyInputTest, RefusesMalformedInputs) {
  const struct {
    const char* label;
    std::string text;
    std::string error;
  } cases[] = {
      {"missing key", R"({"schema_version": 1})", "missing field `tenant_id` at line 1 column 1"},
      {"missing schema version", kHead + R"(  "requested_at": "2026-05-01T10:00:00Z"})",
       "missing field `schema_version` at line 1 column 1"},
      {"action twice", kHead + R"(  "action": "corvane:flow.stop",)" + kTail,
       "duplicate field `action` at line 10 column 3"},
      {"fact key twice", kHead + R"(  "facts": {"k": "1", "k": "2"},)" + kTail,
       "duplicate field `k` at line 10 column 23"},
      {"fact that is no text", kHead + R"(  "facts": {"k": 1},)" + kTail,
       "invalid type: integer `1`, expected a string at line 10 column 18"},
      {"unknown actor type", replaced(kHead + kTail, R"("system")", R"("robot")"),
       "unknown variant `robot`, expected one of `user`, `administrator`, `device`, `service`, "
       "`product`, `federation_peer`, `system`, `unknown` at line 7 column 17"},
      {"schema version beyond 16 bits",
       replaced(kHead + kTail, R"("schema_version": 1)", R"("schema_version": 65536)"),
       "invalid value: integer `65536`, expected u16 at line 12 column 21"},
      {"unreadable time", replaced(kHead + kTail, "2026-05-01T10:00:00Z", "2026-13-01T10:00:00Z"),
       R"(validation failed: invalid RFC 3339 timestamp "2026-13-01T10:00:00Z": month was not )"
       "in range at line 11 column 19"},
  };
  // Each error gives the position where reading stopped. For a missing field that is the start of
  // the object, for a duplicate the repeated key, and for a wrong type the value itself, for
  // example column 23 for the second k.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto read = parse(c.text);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message(), c.error);
  }
}

TEST(PolicyInputTest, CanonicalBytesMatchThoseOfItsTree) {
  // Builds an input from text, then swaps in the maps and an actor id with a newline, quotes and a
  // decomposed accent, so escaping and normalisation are also tested outside the maps.
  const auto input = [](TextMap facts, TextMap context) {
    auto read = parse(kHead + R"("facts": {}, "context": {},)" + kTail);
    EXPECT_TRUE(read.has_value());
    read->facts = std::move(facts);
    read->context = std::move(context);
    read->actor_id = "line\nbreak \"and\" e\xcc\x81";
    return *read;
  };
  const struct {
    const char* label;
    PolicyInput input;
  } cases[] = {
      {"empty maps", input({}, {})},
      {"ASCII keys", input({{"region", "eu"}, {"b", "x\ty"}}, {{"step_id", "s"}, {"a", ""}})},
      // Decomposed and precomposed spellings sort differently before composition.
      {"keys that compose", input({{"e\xcc\x81t\xc3\xa9", "1"}, {"f", "2"}, {"\xc3\xa9", "3"}}, {})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // canonical_json serialises the input directly and must agree byte for byte with building and
    // canonicalising the tree.
    auto written = canonical_json(c.input);
    ASSERT_TRUE(written.has_value()) << written.error().message();
    EXPECT_EQ(*written, *tessil_crypto::to_canonical_json(to_json(c.input)));
  }

  // Two keys that compose to one: the tree's error.
  const PolicyInput clash = input({{"e\xcc\x81", "1"}, {"\xc3\xa9", "2"}}, {});
  // The direct path must fail with the same message the tree path gives, not merely fail.
  auto written = canonical_json(clash);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().message(), tessil_crypto::to_canonical_json(to_json(clash)).error().message());
}

}  // namespace
}  // namespace tessil_policy
