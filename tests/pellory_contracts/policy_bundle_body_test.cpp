/*
 * Tests reading and writing PolicyBundleBody and its parts, RuleMeta, PolicyTest and
 * ControlCategory, as JSON. A body can be read from an object whose keys come in any order, with
 * unknown keys ignored and left-out optional members defaulted. It can also be read from an array
 * giving its fields in declaration order. Writing produces objects, with absent values written as
 * null. kSparseBody and kFullBody are the expected written forms of sparse_body() and full_body(),
 * so each round trip compares text exactly. Errors are checked by their full message, including
 * the line and column where reading stopped.
 */
#include "pellory_contracts/policy_bundle_body.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>

#include "json/document.hpp"
#include "json/writer.hpp"
#include "test_support/policy_bundle_fixtures.hpp"

namespace pellory_contracts {
namespace {

using tessil_policy::Decision;

// A body with one rule, one control and every optional field absent, in its
// written form, pretty-printed so that positions in errors can be read off.
const std::string kSparseBody = R"({
  "bundle_id": "3c8e9a41-7d25-4f60-b1e3-94a7c2d05f18",
  "tenant_id": "6b4cb242-4a23-4596-a217-beaddbc496cb",
  "workspace_id": null,
  "pack_name": "corvane-baseline",
  "ruleset": {
    "ruleset_id": "0b9d6f3e-2c41-4a57-9e08-7d1f5a3c2b64",
    "product_id": "corvane",
    "version": 3,
    "rules": [
      {
        "rule_id": "start-allowed",
        "action": "corvane:flow.start",
        "effect": "allow"
      }
    ]
  },
  "rule_meta": {},
  "controls": [
    {
      "control_code": "AC-1",
      "category": "access",
      "title": "Workflow starts are authorised"
    }
  ],
  "tests": [],
  "created_at": "2026-05-01T09:00:00Z",
  "publisher": "pellory-test",
  "previous_version": null
})";

// The input of the shipped test case below.
const std::string kInput =
    R"({"tenant_id":"6b4cb242-4a23-4596-a217-beaddbc496cb",)"
    R"("workspace_id":"92276658-1e27-41c0-8a6a-63ec24ede6a4","product_id":"corvane",)"
    R"("resource_type":"workflow_instance","resource_id":"run-1","actor_type":"system",)"
    R"("actor_id":"corvane-engine","action":"corvane:flow.start","facts":{"region":"eu"},)"
    R"("context":{},"requested_at":"2026-05-01T10:00:00Z","schema_version":1})";

// A body with every field given, in its written form.
const std::string kFullBody =
    R"({"bundle_id":"3c8e9a41-7d25-4f60-b1e3-94a7c2d05f18",)"
    R"("tenant_id":"6b4cb242-4a23-4596-a217-beaddbc496cb",)"
    R"("workspace_id":"92276658-1e27-41c0-8a6a-63ec24ede6a4",)"
    R"("pack_name":"corvane-baseline","ruleset":{"ruleset_id":"0b9d6f3e-2c41-4a57-9e08-7d1f5a3c2b64",)"
    R"("product_id":"corvane","version":3,"rules":[{"rule_id":"start-allowed",)"
    R"("action":"corvane:flow.start","effect":"allow"}]},)"
    R"("rule_meta":{"a rule of no ruleset":{"control_id":"IR-4","description":"",)"
    R"("remediation":"page the on-call"},"start-allowed":{"control_id":"AC-1",)"
    R"("description":"starts are open","remediation":"none needed"}},)"
    R"("controls":[{"control_code":"AC-1","category":"access",)"
    R"("title":"Workflow starts are authorised"},{"control_code":"IR-4",)"
    R"("category":"incident_response","title":"Incidents are handled"}],)"
    R"("tests":[{"name":"starts are allowed","input":)" +
    kInput +
    R"(,"action":"corvane:flow.start","expected_decision":"allow","expect_rule":"start-allowed"}],)"
    R"("created_at":"2026-05-01T09:00:00Z","publisher":"pellory-test","previous_version":"2026.04"})";

// Reads a whole document as a body and returns the reader's error on failure.
json::Result<PolicyBundleBody> read_body(const std::string& text) {
  return json::read_document(text, read_policy_bundle_body);
}

// The fixture body: the allow-start ruleset, one control, and the workspace id, previous version,
// rule meta and tests absent or empty, matching kSparseBody.
PolicyBundleBody sparse_body() {
  return test_support::policy_bundle_body(test_support::allow_start_ruleset());
}

// The same body with every field given, built to match kFullBody member for member.
PolicyBundleBody full_body() {
  PolicyBundleBody body = sparse_body();
  body.workspace_id =
      tessil_contracts::WorkspaceId::parse("92276658-1e27-41c0-8a6a-63ec24ede6a4").value();
  // One entry names a rule the ruleset does not have; the body accepts it, since nothing here
  // relates rule_meta to the rules.
  body.rule_meta = {{"start-allowed", {"AC-1", "starts are open", "none needed"}},
                    {"a rule of no ruleset", {"IR-4", "", "page the on-call"}}};
  body.controls.push_back({"IR-4", ControlCategory::IncidentResponse, "Incidents are handled"});
  // The test's input is read from kInput, the same text kFullBody embeds, so both sides hold the
  // same PolicyInput.
  auto input = json::read_document(kInput, tessil_policy::read_policy_input);
  EXPECT_TRUE(input.has_value()) << input.error().message();
  body.tests.push_back({"starts are allowed", std::move(input).value(),
                        tessil_policy::PolicyActionId::from_str("corvane:flow.start").value(),
                        Decision::Allow, "start-allowed"});
  body.previous_version = "2026.04";
  return body;
}

TEST(PolicyBundleBodyTest, RoundTripsEveryField) {
  const PolicyBundleBody expected = full_body();
  auto read = read_body(kFullBody);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  // Reading kFullBody gives full_body() exactly.
  EXPECT_EQ(*read, expected);
  // A fact inside the nested input survives reading.
  EXPECT_EQ(read->tests.at(0).input.facts.at("region"), "eu");
  // Compact writing reproduces kFullBody byte for byte; there rule_meta has "a rule of no ruleset"
  // before "start-allowed", the reverse of the order full_body lists them in.
  EXPECT_EQ(json::write_compact(to_json(expected)), kFullBody);
}

TEST(PolicyBundleBodyTest, WritesAbsentFieldsAsNullAndEmptyCollectionsAsThemselves) {
  // Absent optionals come out as null, and the empty rule_meta and tests as {} and [], in the
  // exact pretty layout of kSparseBody.
  EXPECT_EQ(json::write_pretty(to_json(sparse_body())), kSparseBody);
  auto read = read_body(kSparseBody);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(*read, sparse_body());
}

TEST(PolicyBundleBodyTest, ReadsLeftOutDefaultsAndIgnoresUnknownKeys) {
  // Keys in shuffled order, an unknown top-level key and an unknown control key, and no
  // workspace_id, rule_meta, tests or previous_version.
  const std::string text =
      R"({"publisher":"pellory-test","created_at":"2026-05-01T09:00:00Z","signed_off":true,)"
      R"("controls":[{"title":"Workflow starts are authorised","category":"access",)"
      R"("control_code":"AC-1","owner":"ops"}],"pack_name":"corvane-baseline",)"
      R"("ruleset":{"ruleset_id":"0b9d6f3e-2c41-4a57-9e08-7d1f5a3c2b64",)"
      R"("product_id":"corvane","version":3,"rules":[{"rule_id":"start-allowed",)"
      R"("action":"corvane:flow.start","effect":"allow"}]},)"
      R"("tenant_id":"6b4cb242-4a23-4596-a217-beaddbc496cb",)"
      R"("bundle_id":"3c8e9a41-7d25-4f60-b1e3-94a7c2d05f18"})";
  auto read = read_body(text);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  // The left-out members read as their defaults and the unknown keys leave no trace, giving
  // sparse_body().
  EXPECT_EQ(*read, sparse_body());
}

TEST(PolicyBundleBodyTest, ReadsRecordsGivenAsArraysOfTheirFields) {
  // A rule_meta record as an array holding only control_id; the two texts after it default to
  // empty.
  const std::string rule_meta = R"(["AC-1"])";
  const std::string control = R"(["AC-1","access","Workflow starts are authorised"])";
  // A PolicyTest as an array of four elements, leaving out expect_rule.
  const std::string policy_test =
      R"(["starts are allowed",)" + kInput + R"(,"corvane:flow.start","allow"])";
  // A ruleset array whose single rule is itself an array, with nulls and empty objects in its
  // unset places.
  const std::string ruleset = R"(["0b9d6f3e-2c41-4a57-9e08-7d1f5a3c2b64","corvane",3,)"
                              R"([["start-allowed",null,"corvane:flow.start",null,null,{},{},)"
                              R"("allow"]]])";
  // The body's first ten fields as an array left open: previous_version is left out, and the
  // closing bracket is added below.
  const std::string head = R"(["3c8e9a41-7d25-4f60-b1e3-94a7c2d05f18",)"
                           R"("6b4cb242-4a23-4596-a217-beaddbc496cb",null,"corvane-baseline",)" +
                           ruleset + R"(,{"start-allowed":)" + rule_meta + "},[" + control + "],[" +
                           policy_test + R"(],"2026-05-01T09:00:00Z","pellory-test")";

  PolicyBundleBody expected = sparse_body();
  expected.rule_meta = {{"start-allowed", {"AC-1", "", ""}}};
  // The tests match full_body's except for expect_rule, which the four-element array never gave.
  expected.tests = full_body().tests;
  expected.tests.at(0).expect_rule = std::nullopt;

  // Ten elements read fine, with previous_version absent.
  auto without_previous_version = read_body(head + "]");
  ASSERT_TRUE(without_previous_version.has_value()) << without_previous_version.error().message();
  EXPECT_EQ(*without_previous_version, expected);

  expected.previous_version = "2026.04";
  // The eleventh element fills previous_version.
  auto with_previous_version = read_body(head + R"(,"2026.04"])");
  ASSERT_TRUE(with_previous_version.has_value()) << with_previous_version.error().message();
  EXPECT_EQ(*with_previous_version, expected);
}

TEST(PolicyBundleBodyTest, RefusesMalformedBodies) {
  // kSparseBody with its first occurrence of `from` replaced by `to`.
  const auto edited = [](std::string_view from, std::string_view to) {
    // Every edit works on a fresh copy of kSparseBody, so the line and column in each expected
    // error refer to that pretty text.
    std::string text = kSparseBody;
    const std::size_t at = text.find(from);
    // Checks that `from` occurs, so each case really tests an edited body.
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  const struct {
    const char* label;
    std::string text;
    std::string expected;
  } cases[] = {
      {"no controls",
       edited(R"(
  "controls": [
    {
      "control_code": "AC-1",
      "category": "access",
      "title": "Workflow starts are authorised"
    }
  ],)",
              ""),
       "missing field `controls` at line 1 column 1"},
      {"no pack name", edited(R"("pack_name": "corvane-baseline",)", ""),
       "missing field `pack_name` at line 1 column 1"},
      {"a key given twice", edited(R"("publisher":)", R"("publisher": "x", "publisher":)"),
       "duplicate field `publisher` at line 28 column 21"},
      {"a rule_meta key given twice",
       edited(R"("rule_meta": {})", R"("rule_meta": {"r": ["a"], "r": ["b"]})"),
       "duplicate field `r` at line 18 column 29"},
      {"null rule_meta", edited(R"("rule_meta": {})", R"("rule_meta": null)"),
       "invalid type: null, expected a map at line 18 column 16"},
      {"rule meta without control_id",
       edited(R"("rule_meta": {})", R"("rule_meta": {"r": {"description": "d"}})"),
       "missing field `control_id` at line 18 column 22"},
      {"an unknown category", edited(R"("access")", R"("physical")"),
       "unknown variant `physical`, expected one of `access`, `authentication`, "
       "`device_posture`, `encryption`, `retention`, `backup`, `monitoring`, `patch_management`, "
       "`update_management`, `network_exposure`, `federation`, `audit`, `privacy`, "
       "`deployment`, `incident_response` at line 22 column 19"},
      {"a control without title",
       edited(R"("access",
      "title": "Workflow starts are authorised")",
              R"("access")"),
       "missing field `title` at line 20 column 5"},
      {"a bad workspace id", edited(R"("workspace_id": null)", R"("workspace_id": "w")"),
       "UUID parsing failed: invalid length: expected 32, 36, 38 or 45 characters, found 1 at "
       "line 4 column 19"},
      {"a short array", R"(["3c8e9a41-7d25-4f60-b1e3-94a7c2d05f18"])",
       "invalid length 1, expected struct PolicyBundleBody with 11 elements at line 1 column 1"},
  };
  // Each case must fail with exactly its message.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto read = read_body(c.text);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message(), c.expected);
  }
}

TEST(RuleMetaTest, ReadsLeftOutTextsAsEmpty) {
  auto meta = json::read_document(R"({"control_id":"AC-1"})", read_rule_meta);
  ASSERT_TRUE(meta.has_value()) << meta.error().message();
  // description and remediation default to empty text.
  EXPECT_EQ(*meta, (RuleMeta{"AC-1", "", ""}));
  // They are written back as empty strings, not left out.
  EXPECT_EQ(json::write_compact(to_json(*meta)),
            R"({"control_id":"AC-1","description":"","remediation":""})");
}

TEST(PolicyTestTest, ReadsNoExpectedRuleAndWritesItAsNull) {
  const std::string without = R"({"name":"n","input":)" + kInput +
                              R"(,"action":"corvane:flow.start","expected_decision":"deny"})";
  const std::string with_null = R"({"name":"n","input":)" + kInput +
                                R"(,"action":"corvane:flow.start","expected_decision":"deny",)"
                                R"("expect_rule":null})";
  // Whether left out or given as null, expect_rule reads as nullopt and is written as an explicit
  // null, so both texts write back as with_null.
  for (const std::string& text : {without, with_null}) {
    auto read = json::read_document(text, read_policy_test);
    ASSERT_TRUE(read.has_value()) << read.error().message();
    EXPECT_EQ(read->expect_rule, std::nullopt);
    EXPECT_EQ(read->expected_decision, Decision::Deny);
    EXPECT_EQ(json::write_compact(to_json(*read)), with_null);
  }
}

TEST(PolicyTestTest, RefusesAnActionThatDoesNotParse) {
  const std::string text =
      R"({"name":"n","input":)" + kInput + R"(,"action":"corvane","expected_decision":"deny"})";
  auto read = json::read_document(text, read_policy_test);
  ASSERT_FALSE(read.has_value());
  // The error carries the position reached in the one-line text.
  EXPECT_EQ(read.error().message(),
            "validation failed: policy action id \"corvane\" must be \"<product>:<action.path>\" "
            "at line 1 column 392");
}

TEST(ControlCategoryTest, EveryCategoryRoundTripsByItsName) {
  // Treats the indices 0 to size()-1 as the enumerators, so the name table must list the
  // categories in enumerator order starting at 0.
  for (std::size_t i = 0; i < kControlCategoryNames.json.size(); ++i) {
    const auto category = static_cast<ControlCategory>(i);
    // Each category is written by its JSON name and read back through the same table.
    const std::string text = json::write_compact(kControlCategoryNames.to_json(category));
    SCOPED_TRACE(text);
    auto read = json::read_document(
        text, [](json::Element element) { return kControlCategoryNames.read(element); });
    ASSERT_TRUE(read.has_value()) << read.error().message();
    EXPECT_EQ(*read, category);
  }
  // json_name gives the written spelling, debug_name the enumerator's own spelling.
  EXPECT_EQ(kControlCategoryNames.json_name(ControlCategory::PatchManagement), "patch_management");
  EXPECT_EQ(kControlCategoryNames.debug_name(ControlCategory::DevicePosture), "DevicePosture");
}

}  // namespace
}  // namespace pellory_contracts
