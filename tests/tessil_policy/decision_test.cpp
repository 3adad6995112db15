/*
 * Checks how a PolicyDecision is written to JSON: the exact key order of the compact form, which
 * optional fields are dropped when empty or absent, that with_matched_rules changes only the rule
 * list, and that the direct writers append_json and append_canonical_json give the same bytes as
 * building the to_json tree and writing it. Every case starts from bare_decision, a NotApplicable
 * decision with no rules, expiry or metadata, and changes only the fields under test.
 */
#include "tessil_policy/decision.hpp"

#include <gtest/gtest.h>

#include <string>

#include "json/writer.hpp"
#include "tessil_crypto/canonical.hpp"
#include "policy_fixtures.hpp"

namespace tessil_policy {
namespace {

// A fixed content hash used both to build the decision and inside the expected text, so both sides
// of each comparison share one spelling.
const std::string kHash = "blake3:00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// Builds the smallest decision: matched_rules is empty and both optionals are unset, so every
// field the writer may omit is left out. Tests copy it and set only what they need.
PolicyDecision bare_decision() {
  return PolicyDecision{
      .decision_id =
          tessil_contracts::DecisionId::parse("a3c1e0f2-5b7d-4e9a-8c6b-2d4f6a8b0c1e").value(),
      .policy_id = tessil_contracts::PolicyId::parse(policy_fixtures::kRulesetId).value(),
      .policy_version = 7,
      .decision = Decision::NotApplicable,
      .severity = PolicySeverity::Info,
      .matched_rules = {},
      .explanation = "no rule matched",
      .input_hash = tessil_crypto::ContentHash::from_str(kHash).value(),
      .evaluated_at = policy_fixtures::at("2026-05-01T10:00:00Z"),
      .expires_at = std::nullopt,
      .metadata_encrypted = std::nullopt,
  };
}

TEST(PolicyDecisionTest, WritesEveryFieldInOrder) {
  PolicyDecision decision = bare_decision();
  decision.decision = Decision::Deny;
  decision.severity = PolicySeverity::Medium;
  // The second rule has no name, so its object must leave out rule_name rather than write null, as
  // the expected text shows.
  decision.matched_rules = {{"closed", "outside the window", Decision::Deny},
                            {"unnamed-rule", std::nullopt, Decision::Allow}};
  decision.expires_at = policy_fixtures::at("2026-05-01T10:05:00Z");
  // Bytes are written as a JSON array of integers, so 255 appears as the plain number 255.
  decision.metadata_encrypted = std::vector<std::uint8_t>{0, 7, 255};
  EXPECT_EQ(json::write_compact(to_json(decision)),
            R"({"decision_id":"a3c1e0f2-5b7d-4e9a-8c6b-2d4f6a8b0c1e",)"
            R"("policy_id":"0b9d6f3e-2c41-4a57-9e08-7d1f5a3c2b64","policy_version":7,)"
            R"("decision":"deny","severity":"medium","matched_rules":[)"
            R"({"rule_id":"closed","rule_name":"outside the window","effect":"deny"},)"
            R"({"rule_id":"unnamed-rule","effect":"allow"}],"explanation":"no rule matched",)"
            R"("input_hash":")" +
                kHash +
                R"(","evaluated_at":"2026-05-01T10:00:00Z","expires_at":"2026-05-01T10:05:00Z",)"
                R"("metadata_encrypted":[0,7,255]})");
}

TEST(PolicyDecisionTest, LeavesOutEmptyAndAbsentFields) {
  // With matched_rules empty and expires_at and metadata_encrypted unset, all three keys vanish,
  // and the remaining keys keep the order of the full form.
  EXPECT_EQ(json::write_compact(to_json(bare_decision())),
            R"({"decision_id":"a3c1e0f2-5b7d-4e9a-8c6b-2d4f6a8b0c1e",)"
            R"("policy_id":"0b9d6f3e-2c41-4a57-9e08-7d1f5a3c2b64","policy_version":7,)"
            R"("decision":"not_applicable","severity":"info","explanation":"no rule matched",)"
            R"("input_hash":")" +
                kHash + R"(","evaluated_at":"2026-05-01T10:00:00Z"})");
}

TEST(PolicyDecisionTest, WithMatchedRulesReplacesOnlyTheList) {
  PolicyDecision original = bare_decision();
  original.matched_rules = {{"first", std::nullopt, Decision::Allow}};
  original.expires_at = policy_fixtures::at("2026-05-01T10:05:00Z");
  const std::vector<MatchedRule> replacement = {{"a", "A", Decision::Deny},
                                                {"b", std::nullopt, Decision::Pass}};

  // with_matched_rules leaves original as it is and returns a changed copy.
  const PolicyDecision changed = original.with_matched_rules(replacement);
  EXPECT_EQ(changed.matched_rules, replacement);
  // Putting back the old list and comparing with the original proves that no other field was
  // touched, expires_at included.
  PolicyDecision restored = changed;
  restored.matched_rules = original.matched_rules;
  EXPECT_EQ(restored, original);
  // An empty replacement yields an empty list, which the writer would then omit.
  EXPECT_TRUE(original.with_matched_rules({}).matched_rules.empty());
}

// Both direct writers must give exactly the bytes of the tree they skip.
TEST(PolicyDecisionTest, CompactAndCanonicalBytesMatchThoseOfItsTree) {
  // Builds a case from the bare decision plus one change, so each case's difference stays visible
  // in one place.
  const auto with = [](auto change) {
    PolicyDecision decision = bare_decision();
    change(decision);
    return decision;
  };
  const struct {
    const char* label;
    PolicyDecision decision;
  } cases[] = {
      {"bare", bare_decision()},
      {"every optional field", with([](PolicyDecision& d) {
         d.matched_rules = {{"closed", "outside the window", Decision::Deny},
                            {"unnamed-rule", std::nullopt, Decision::Allow}};
         // A half-second expiry exercises fractional seconds in the timestamp text of both
         // writers.
         d.expires_at = policy_fixtures::at("2026-05-01T10:05:00.5Z");
         d.metadata_encrypted = std::vector<std::uint8_t>{0, 7, 255};
       })},
      {"texts to escape and compose", with([](PolicyDecision& d) {
         // Control characters, quotes, backslashes and decomposed and precomposed accents test
         // that the direct writers escape and normalise text exactly as the tree writers do.
         d.explanation = "line\nbreak, \"quote\", back\\slash, \x01, e\xcc\x81 and \xc3\xa9";
         d.matched_rules = {{"r\xcc\x8c", "\t", Decision::RequireException}};
       })},
      {"empty metadata", with([](PolicyDecision& d) { d.metadata_encrypted = std::vector<std::uint8_t>{}; })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string canonical;
    // The canonical writer starts from an empty string here, so the result is only the decision's
    // bytes and can be compared directly with canonicalising the tree.
    append_canonical_json(c.decision, canonical);
    EXPECT_EQ(canonical, *tessil_crypto::to_canonical_json(to_json(c.decision)));
    // The leading prefix checks that append_json appends after existing text rather than
    // overwriting it.
    std::string compact = "prefix:";
    append_json(c.decision, compact);
    EXPECT_EQ(compact, "prefix:" + json::write_compact(to_json(c.decision)));
  }
}

}  // namespace
}  // namespace tessil_policy
