#include "tessil_policy/decision.hpp"

#include "json/object_writer.hpp"
#include "tessil_crypto/canonical.hpp"
#include "tessil_error/try.hpp"

namespace tessil_policy {

PolicyDecision PolicyDecision::with_matched_rules(std::vector<MatchedRule> rules) const {
  PolicyDecision copy = *this;
  copy.matched_rules = std::move(rules);
  return copy;
}

json::Value to_json(const MatchedRule& rule) {
  json::Object object;
  object.add("rule_id", json::Value(rule.rule_id));
  if (rule.rule_name) object.add("rule_name", json::Value(*rule.rule_name));
  object.add("effect", kDecisionNames.to_json(rule.effect));
  return json::Value(std::move(object));
}

json::Value to_json(const PolicyDecision& decision) {
  json::Object object;
  object.add("decision_id", decision.decision_id.to_json());
  object.add("policy_id", decision.policy_id.to_json());
  object.add("policy_version", json::Value::unsigned_integer(decision.policy_version));
  object.add("decision", kDecisionNames.to_json(decision.decision));
  object.add("severity", kPolicySeverityNames.to_json(decision.severity));
  if (!decision.matched_rules.empty()) {
    object.add("matched_rules",
               json::array_to_json(decision.matched_rules,
                                   [](const MatchedRule& rule) { return to_json(rule); }));
  }
  object.add("explanation", json::Value(decision.explanation));
  object.add("input_hash", decision.input_hash.to_json());
  object.add("evaluated_at", decision.evaluated_at.to_json());
  if (decision.expires_at) object.add("expires_at", decision.expires_at->to_json());
  if (decision.metadata_encrypted) {
    object.add("metadata_encrypted", json::bytes_to_json(*decision.metadata_encrypted));
  }
  return json::Value(std::move(object));
}

void append_json(const PolicyDecision& decision, std::string& out) {
  json::ObjectWriter object(out);
  object.plain_text("decision_id", decision.decision_id.text());
  object.plain_text("policy_id", decision.policy_id.text());
  object.unsigned_integer("policy_version", decision.policy_version);
  object.plain_text("decision", kDecisionNames.json_name(decision.decision));
  object.plain_text("severity", kPolicySeverityNames.json_name(decision.severity));
  if (!decision.matched_rules.empty()) {
    std::string& rules = object.member("matched_rules");
    rules += '[';
    for (std::size_t i = 0; i < decision.matched_rules.size(); ++i) {
      if (i > 0) rules += ',';
      const MatchedRule& rule = decision.matched_rules[i];
      json::ObjectWriter member(rules);
      member.text("rule_id", rule.rule_id);
      if (rule.rule_name) member.text("rule_name", *rule.rule_name);
      member.plain_text("effect", kDecisionNames.json_name(rule.effect));
    }
    rules += ']';
  }
  object.text("explanation", decision.explanation);
  object.plain_text("input_hash", decision.input_hash.text());
  object.plain_text("evaluated_at", decision.evaluated_at.rfc3339_text());
  if (decision.expires_at) object.plain_text("expires_at", decision.expires_at->rfc3339_text());
  if (decision.metadata_encrypted) object.bytes("metadata_encrypted", *decision.metadata_encrypted);
}

void append_canonical_json(const PolicyDecision& decision, std::string& out) {
  // Members in ascending byte order of their keys; optional ones left out as
  // to_json leaves them out.
  tessil_crypto::CanonicalObject object(out);
  object.plain_text("decision", kDecisionNames.json_name(decision.decision));
  object.plain_text("decision_id", decision.decision_id.text());
  object.plain_text("evaluated_at", decision.evaluated_at.rfc3339_text());
  if (decision.expires_at) object.plain_text("expires_at", decision.expires_at->rfc3339_text());
  object.text("explanation", decision.explanation);
  object.plain_text("input_hash", decision.input_hash.text());
  if (!decision.matched_rules.empty()) {
    std::string& rules = object.member("matched_rules");
    rules += '[';
    for (std::size_t i = 0; i < decision.matched_rules.size(); ++i) {
      if (i > 0) rules += ',';
      const MatchedRule& rule = decision.matched_rules[i];
      tessil_crypto::CanonicalObject member(rules);
      member.plain_text("effect", kDecisionNames.json_name(rule.effect));
      member.text("rule_id", rule.rule_id);
      if (rule.rule_name) member.text("rule_name", *rule.rule_name);
    }
    rules += ']';
  }
  if (decision.metadata_encrypted) object.bytes("metadata_encrypted", *decision.metadata_encrypted);
  object.plain_text("policy_id", decision.policy_id.text());
  object.unsigned_integer("policy_version", decision.policy_version);
  object.plain_text("severity", kPolicySeverityNames.json_name(decision.severity));
}

namespace {

json::Result<MatchedRule> read_matched_rule(json::Element element) {
  enum Field : std::size_t { kRuleId, kRuleName, kEffect, kFieldCount };
  static constexpr auto kKeys = std::to_array<std::string_view>({"rule_id", "rule_name", "effect"});
  static_assert(kKeys.size() == kFieldCount);
  const json::Fields fields = TRY(json::Fields::read(element, "MatchedRule", kKeys));
  MatchedRule rule;
  rule.rule_id = TRY(json::read_string(TRY(fields.required(kRuleId))));
  if (auto name = fields.nullable(kRuleName)) rule.rule_name = TRY(json::read_string(*name));
  rule.effect = TRY(kDecisionNames.read(TRY(fields.required(kEffect))));
  return rule;
}

}  // namespace

json::Result<PolicyDecision> read_policy_decision(json::Element element) {
  enum Field : std::size_t {
    kDecisionId,
    kPolicyId,
    kPolicyVersion,
    kDecision,
    kSeverity,
    kMatchedRules,
    kExplanation,
    kInputHash,
    kEvaluatedAt,
    kExpiresAt,
    kMetadataEncrypted,
    kFieldCount
  };
  static constexpr auto kKeys = std::to_array<std::string_view>(
      {"decision_id", "policy_id", "policy_version", "decision", "severity", "matched_rules",
       "explanation", "input_hash", "evaluated_at", "expires_at", "metadata_encrypted"});
  static_assert(kKeys.size() == kFieldCount);
  const json::Fields fields = TRY(json::Fields::read(element, "PolicyDecision", kKeys));
  auto decision_id =
      TRY(tessil_contracts::DecisionId::from_json(TRY(fields.required(kDecisionId))));
  auto policy_id = TRY(tessil_contracts::PolicyId::from_json(TRY(fields.required(kPolicyId))));
  const std::uint64_t policy_version = TRY(json::read_u64(TRY(fields.required(kPolicyVersion))));
  const Decision effect = TRY(kDecisionNames.read(TRY(fields.required(kDecision))));
  const auto severity = TRY(kPolicySeverityNames.read(TRY(fields.required(kSeverity))));
  auto explanation = TRY(json::read_string(TRY(fields.required(kExplanation))));
  auto input_hash = TRY(tessil_crypto::ContentHash::from_json(TRY(fields.required(kInputHash))));
  const auto evaluated_at =
      TRY(tessil_contracts::Timestamp::from_json(TRY(fields.required(kEvaluatedAt))));
  PolicyDecision decision{std::move(decision_id), std::move(policy_id), policy_version,
                          effect,                 severity,             {},
                          std::move(explanation), std::move(input_hash), evaluated_at,
                          std::nullopt,           std::nullopt};
  if (auto rules = fields.nullable(kMatchedRules)) {
    decision.matched_rules = TRY(json::read_array(*rules, read_matched_rule));
  }
  if (auto at = fields.nullable(kExpiresAt)) {
    decision.expires_at = TRY(tessil_contracts::Timestamp::from_json(*at));
  }
  if (auto bytes = fields.nullable(kMetadataEncrypted)) {
    decision.metadata_encrypted = TRY(json::read_bytes(*bytes));
  }
  return decision;
}

}  // namespace tessil_policy
