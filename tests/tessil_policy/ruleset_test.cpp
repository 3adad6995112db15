#include "tessil_policy/ruleset.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "json/document.hpp"
#include "json/writer.hpp"
#include "policy_fixtures.hpp"

namespace tessil_policy {
namespace {

using C = PolicyCondition;

json::Result<PolicyRuleset> parse(const std::string& text) {
  auto document = json::Document::parse(text);
  if (!document) return std::unexpected(document.error());
  return read_policy_ruleset(document->root());
}

// A ruleset document around one rule object.
std::string with_rule(const std::string& rule) {
  return R"({"ruleset_id":"0b9d6f3e-2c41-4a57-9e08-7d1f5a3c2b64","product_id":"corvane",)"
         R"("version":1,"rules":[)" +
         rule + "]}";
}

TEST(PolicyRulesetJsonTest, RoundTripsEveryOptionalField) {
  const std::string text =
      R"({"ruleset_id":"0b9d6f3e-2c41-4a57-9e08-7d1f5a3c2b64","product_id":"corvane","version":7,)"
      R"("rules":[{"rule_id":"gate","rule_name":"inside the window","action":"corvane:flow.start",)"
      R"("actor_type":"federation_peer","resource_type":"workflow_instance",)"
      R"("facts":{"a":{"op":"equals","value":"x"},"b":{"op":"not_equals","value":"y"},)"
      R"("c":{"op":"one_of","values":["p","q"]},"d":{"op":"at_least","min":-5},)"
      R"("e":{"op":"at_most","max":9223372036854775807},)"
      R"("f":{"op":"in_range","min":-9223372036854775808,"max":0}},)"
      R"("context":{"g":{"op":"present"},"h":{"op":"absent"}},)"
      R"("effect":"require_reauthentication"}],"decision_ttl_seconds":4294967295})";

  PolicyRule rule =
      policy_fixtures::rule("gate", "corvane:flow.start", Decision::RequireReauthentication);
  rule.rule_name = "inside the window";
  rule.actor_type = PolicyActorType::FederationPeer;
  rule.resource_type = "workflow_instance";
  rule.facts = {{"a", {C::Equals{"x"}}},
                {"b", {C::NotEquals{"y"}}},
                {"c", {C::OneOf{{"p", "q"}}}},
                {"d", {C::AtLeast{-5}}},
                {"e", {C::AtMost{std::numeric_limits<std::int64_t>::max()}}},
                {"f", {C::InRange{std::numeric_limits<std::int64_t>::min(), 0}}}};
  rule.context = {{"g", {C::Present{}}}, {"h", {C::Absent{}}}};
  const PolicyRuleset expected = policy_fixtures::ruleset({rule}, 4294967295u);

  auto read = parse(text);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(*read, expected);
  EXPECT_EQ(json::write_compact(to_json(expected)), text);
}

TEST(PolicyRulesetJsonTest, RoundTripsWithEveryOptionalFieldAbsent) {
  const std::string text =
      R"({"ruleset_id":"0b9d6f3e-2c41-4a57-9e08-7d1f5a3c2b64","product_id":"corvane","version":7,)"
      R"("rules":[{"rule_id":"r","action":"corvane:flow.start","effect":"deny"}]})";
  const PolicyRuleset expected =
      policy_fixtures::ruleset({policy_fixtures::rule("r", "corvane:flow.start", Decision::Deny)});

  auto read = parse(text);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(*read, expected);
  EXPECT_EQ(json::write_compact(to_json(expected)), text);
}

TEST(PolicyRulesetJsonTest, ReadsLeniently) {
  const std::string kUuid = "0b9d6f3e-2c41-4a57-9e08-7d1f5a3c2b64";
  const std::string kNoRules =
      R"({"ruleset_id":"0b9d6f3e-2c41-4a57-9e08-7d1f5a3c2b64","product_id":"corvane","version":1,"rules":[]})";
  const struct {
    const char* label;
    std::string text;
    std::string written;
  } cases[] = {
      {"rules left out", R"({"version":1,"product_id":"corvane","ruleset_id":")" + kUuid + R"("})",
       kNoRules},
      {"null time to live",
       R"({"ruleset_id":")" + kUuid +
           R"(","product_id":"corvane","version":1,"decision_ttl_seconds":null})",
       kNoRules},
      {"upper-case UUID without hyphens",
       R"({"ruleset_id":"0B9D6F3E2C414A579E087D1F5A3C2B64","product_id":"corvane","version":1})",
       kNoRules},
      {"array form", R"([")" + kUuid + R"(","corvane",1])", kNoRules},
      {"unknown keys everywhere, nulls for optional rule fields",
       with_rule(R"({"note":1,"rule_id":"r","rule_name":null,"actor_type":null,)"
                 R"("resource_type":null,"action":"corvane:a","effect":"allow",)"
                 R"("facts":{"k":{"value":"v","op":"equals","extra":[]}}})"),
       with_rule(R"({"rule_id":"r","action":"corvane:a","facts":{"k":{"op":"equals","value":"v"}},)"
                 R"("effect":"allow"})")},
      {"empty condition maps are not written",
       with_rule(R"({"rule_id":"r","action":"corvane:a","facts":{},"context":{},"effect":"pass"})"),
       with_rule(R"({"rule_id":"r","action":"corvane:a","effect":"pass"})")},
      {"rule in array form",
       with_rule(R"(["r",null,"corvane:a","system",null,{},{"k":{"op":"present"}},"allow"])"),
       with_rule(R"({"rule_id":"r","action":"corvane:a","actor_type":"system",)"
                 R"("context":{"k":{"op":"present"}},"effect":"allow"})")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto read = parse(c.text);
    ASSERT_TRUE(read.has_value()) << read.error().message();
    EXPECT_EQ(json::write_compact(to_json(*read)), c.written);
  }
}

TEST(PolicyRulesetJsonTest, RefusesMalformedRules) {
  const struct {
    const char* label;
    std::string text;
    std::string error;
  } cases[] = {
      {"rule_id twice", R"({"rule_id":"a","rule_id":"b","action":"corvane:a","effect":"allow"})",
       "duplicate field `rule_id` at line 1 column 16"},
      {"missing effect", R"({"rule_id":"a","action":"corvane:a"})",
       "missing field `effect` at line 1 column 1"},
      {"unknown effect", R"({"rule_id":"a","action":"corvane:a","effect":"maybe"})",
       "unknown variant `maybe`, expected one of `allow`, `deny`, `warn`, `require_approval`, "
       "`require_reauthentication`, `require_exception`, `pass`, `fail`, `not_applicable`, "
       "`unknown` at line 1 column 46"},
      {"unknown actor type",
       R"({"rule_id":"a","action":"corvane:a","actor_type":"robot","effect":"allow"})",
       "unknown variant `robot`, expected one of `user`, `administrator`, `device`, `service`, "
       "`product`, `federation_peer`, `system`, `unknown` at line 1 column 50"},
      {"action without product", R"({"rule_id":"a","action":"flow.start","effect":"allow"})",
       R"(validation failed: policy action id "flow.start" must be "<product>:<action.path>" at line 1 column 25)"},
      {"action with seven segments",
       R"({"rule_id":"a","action":"corvane:a.b.c.d.e.f.g","effect":"allow"})",
       "validation failed: policy action id must have at most 6 path segments, got 7 at line 1 "
       "column 25"},
      {"condition without op",
       R"({"rule_id":"a","action":"corvane:a","facts":{"k":{"value":"x"}}})",
       "missing field `op` at line 1 column 50"},
      {"unknown op", R"({"rule_id":"a","action":"corvane:a","facts":{"k":{"op":"matches"}}})",
       "unknown variant `matches`, expected one of `equals`, `not_equals`, `one_of`, `at_least`, "
       "`at_most`, `in_range`, `present`, `absent` at line 1 column 56"},
      {"op twice",
       R"({"rule_id":"a","action":"corvane:a","facts":{"k":{"op":"present","op":"absent"}}})",
       "duplicate field `op` at line 1 column 66"},
      {"range without max",
       R"({"rule_id":"a","action":"corvane:a","facts":{"k":{"op":"in_range","min":1}}})",
       "missing field `max` at line 1 column 50"},
      {"equals a number",
       R"({"rule_id":"a","action":"corvane:a","facts":{"k":{"op":"equals","value":5}}})",
       "invalid type: integer `5`, expected a string at line 1 column 73"},
      {"one_of a string",
       R"({"rule_id":"a","action":"corvane:a","facts":{"k":{"op":"one_of","values":"x"}}})",
       R"(invalid type: string "x", expected a sequence at line 1 column 74)"},
      {"fractional bound",
       R"({"rule_id":"a","action":"corvane:a","facts":{"k":{"op":"at_least","min":1.5}}})",
       "invalid type: floating point `1.5`, expected i64 at line 1 column 73"},
      {"bound beyond 64 bits",
       R"({"rule_id":"a","action":"corvane:a","facts":{"k":{"op":"at_most","max":9223372036854775808}}})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 72"},
      {"fact key twice",
       R"({"rule_id":"a","action":"corvane:a","facts":{"k":{"op":"present"},"k":{"op":"absent"}}})",
       "duplicate field `k` at line 1 column 67"},
      {"null context", R"({"rule_id":"a","action":"corvane:a","context":null,"effect":"allow"})",
       "invalid type: null, expected a map at line 1 column 47"},
      {"short array", R"(["a",null,"corvane:a"])",
       "invalid length 3, expected struct PolicyRule with 8 elements at line 1 column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const json::Document document = policy_fixtures::parse_document(c.text);
    auto read = read_policy_rule(document.root());
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message(), c.error);
  }
}

TEST(PolicyRulesetJsonTest, RefusesMalformedRulesets) {
  const struct {
    const char* label;
    std::string text;
    std::string error;
  } cases[] = {
      {"a rule's action that does not parse",
       with_rule(R"({"rule_id":"a","action":"corvane","effect":"allow"})"),
       R"(validation failed: policy action id "corvane" must be "<product>:<action.path>" at line 1 column 122)"},
      {"missing ruleset_id", R"({"product_id":"corvane","version":1})",
       "missing field `ruleset_id` at line 1 column 1"},
      {"version twice", R"({"version":1,"version":2})",
       "duplicate field `version` at line 1 column 14"},
      {"time to live beyond 32 bits",
       R"({"ruleset_id":"0b9d6f3e-2c41-4a57-9e08-7d1f5a3c2b64","product_id":"corvane","version":1,"decision_ttl_seconds":4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 112"},
      {"negative version",
       R"({"ruleset_id":"0b9d6f3e-2c41-4a57-9e08-7d1f5a3c2b64","product_id":"corvane","version":-1})",
       "invalid value: integer `-1`, expected u64 at line 1 column 87"},
      {"product that is no slug",
       R"({"ruleset_id":"0b9d6f3e-2c41-4a57-9e08-7d1f5a3c2b64","product_id":"Corvane","version":1})",
       "invalid Slug identifier: may contain only lowercase ASCII letters, digits and hyphens at "
       "line 1 column 67"},
      {"short array", R"(["0b9d6f3e-2c41-4a57-9e08-7d1f5a3c2b64","corvane"])",
       "invalid length 2, expected struct PolicyRuleset with 5 elements at line 1 column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto read = parse(c.text);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message(), c.error);
  }
}

// The ends of each integer field's range that the round trip above leaves
// out, and one past each end (a number beyond 64 bits reads as floating point).
TEST(PolicyRulesetJsonTest, IntegerFieldsTakeTheirWholeRangeAndNothingPast) {
  const std::string head =
      R"({"ruleset_id":"0b9d6f3e-2c41-4a57-9e08-7d1f5a3c2b64","product_id":"corvane",)";
  const auto condition = [](const std::string& test) {
    return with_rule(R"({"rule_id":"a","action":"corvane:flow.start","facts":{"n":)" + test +
                     R"(},"effect":"allow"})");
  };
  const struct {
    const char* label;
    std::string text;
    std::string error;  // empty: reads
  } cases[] = {
      {"version 0", head + R"("version":0,"rules":[]})", ""},
      {"largest version", head + R"("version":18446744073709551615,"rules":[]})", ""},
      {"version past 64 bits", head + R"("version":18446744073709551616,"rules":[]})",
       "invalid type: floating point `18446744073709551616`, expected u64 at line 1 column 87"},
      {"time to live 0 (validation refuses it)",
       head + R"("version":1,"rules":[],"decision_ttl_seconds":0})", ""},
      {"negative time to live", head + R"("version":1,"rules":[],"decision_ttl_seconds":-1})",
       "invalid value: integer `-1`, expected u32 at line 1 column 123"},
      {"at_least below 64 bits", condition(R"({"op":"at_least","min":-9223372036854775809})"),
       "invalid type: floating point `-9223372036854775809`, expected i64 at line 1 column 179"},
      {"at_most past 64 bits", condition(R"({"op":"at_most","max":9223372036854775808})"),
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 178"},
      {"in_range over the whole range",
       condition(R"({"op":"in_range","min":-9223372036854775808,"max":9223372036854775807})"), ""},
      {"in_range max past 64 bits",
       condition(R"({"op":"in_range","min":0,"max":9223372036854775808})"),
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 187"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto read = parse(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(read.has_value()) << read.error().message();
    } else {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().message(), c.error);
    }
  }
}

}  // namespace
}  // namespace tessil_policy
