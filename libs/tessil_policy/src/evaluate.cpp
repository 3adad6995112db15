#include "tessil_policy/evaluate.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "tessil_contracts/concatenate.hpp"
#include "tessil_crypto/canonical.hpp"
#include "tessil_crypto/hash.hpp"
#include "tessil_error/try.hpp"

namespace tessil_policy {
namespace {

using tessil_error::CoreError;

bool conditions_hold(const ConditionMap& conditions, const TextMap& values) {
  for (const auto& [key, condition] : conditions) {
    const auto found = values.find(key);
    const std::optional<std::string_view> value =
        found == values.end() ? std::nullopt : std::optional<std::string_view>(found->second);
    if (!condition.holds(value)) return false;
  }
  return true;
}

bool matches(const PolicyRule& rule, const PolicyInput& input, const PolicyActionId& action) {
  return rule.action == action && (!rule.actor_type || *rule.actor_type == input.actor_type) &&
         (!rule.resource_type || *rule.resource_type == input.resource_type) &&
         conditions_hold(rule.facts, input.facts) && conditions_hold(rule.context, input.context);
}

// The id, " v" and at most 20 digits of a 64-bit version.
constexpr std::size_t kLabelLength = tessil_contracts::Uuid::kTextLength + 2 + 20;

// The ruleset's name in explanations: "{ruleset_id} v{version}", held in
// place since every allowed step of a run explains itself with it.
tessil_contracts::ShortText<kLabelLength> ruleset_label(const PolicyRuleset& ruleset) {
  tessil_contracts::ShortText<kLabelLength> label;
  const auto id = ruleset.ruleset_id.text();
  char* out = std::copy(id.view().begin(), id.view().end(), label.data());
  *out++ = ' ';
  *out++ = 'v';
  out = std::to_chars(out, label.data() + kLabelLength, ruleset.version).ptr;
  label.set_size(static_cast<std::size_t>(out - label.data()));
  return label;
}

PolicySeverity severity_of(Decision decision) {
  return decision == Decision::Deny || decision == Decision::Fail ? PolicySeverity::Medium
                                                                  : PolicySeverity::Info;
}

// A refusal to decide when the input does not describe what is being decided:
// the decision's effect would come from one action or product while its
// input_hash commits to another.
std::expected<void, CoreError> check_binding(const PolicyRuleset& ruleset, const PolicyInput& input,
                                             const std::string& action_text) {
  if (input.action != action_text) {
    return std::unexpected(CoreError::validation(
        "policy input action " + input.action + " does not match the action being evaluated (" +
        action_text +
        ") — a decision must not take its effect from one action while its input_hash binds "
        "another"));
  }
  if (input.product_id != ruleset.product_id) {
    return std::unexpected(CoreError::validation(
        "policy input belongs to product " + input.product_id.as_str() +
        " but this ruleset governs " + ruleset.product_id.as_str() +
        " — refusing to issue a decision bound to an input from a different product"));
  }
  return {};
}

std::string explain_match(const PolicyRuleset& ruleset, const PolicyRule& rule,
                          const std::string& action_text) {
  return tessil_contracts::concatenate({"matched rule ", rule.rule_id, " (",
                                        rule.rule_name ? *rule.rule_name : "unnamed",
                                        ") in ruleset ", ruleset_label(ruleset), " for action ",
                                        action_text});
}

}  // namespace

std::expected<PolicyDecision, CoreError> evaluate(const PolicyRuleset& ruleset,
                                                  const PolicyInput& input,
                                                  const PolicyActionId& action,
                                                  tessil_contracts::Timestamp now,
                                                  tessil_contracts::IdSource& ids) {
  const std::string action_text = action.canonical();
  TRY(check_binding(ruleset, input, action_text));
  const tessil_crypto::ContentHash input_hash = tessil_crypto::blake3_hash(TRY(canonical_json(input)));

  PolicyDecision decision{
      .decision_id = ids.next<tessil_contracts::DecisionId>(),
      .policy_id = ruleset.ruleset_id,
      .policy_version = ruleset.version,
      .decision = Decision::NotApplicable,
      .severity = PolicySeverity::Info,
      .matched_rules = {},
      .explanation = {},
      .input_hash = input_hash,
      .evaluated_at = now,
      .expires_at = std::nullopt,
      .metadata_encrypted = std::nullopt,
  };
  if (ruleset.decision_ttl_seconds) {
    decision.expires_at = now.saturating_add_seconds(*ruleset.decision_ttl_seconds);
  }

  if (action.product() != ruleset.product_id) {
    decision.explanation = "action " + action_text + " belongs to product " +
                           action.product().as_str() + ", not this ruleset's product " +
                           ruleset.product_id.as_str() + " (ruleset " + ruleset_label(ruleset).to_string() +
                           ") — no rule in it could ever govern this action";
    return decision;
  }

  for (const PolicyRule& rule : ruleset.rules) {
    if (!matches(rule, input, action)) continue;
    decision.decision = rule.effect;
    decision.severity = severity_of(rule.effect);
    decision.matched_rules.push_back(MatchedRule{rule.rule_id, rule.rule_name, rule.effect});
    decision.explanation = explain_match(ruleset, rule, action_text);
    return decision;
  }

  decision.explanation = "no rule in ruleset " + ruleset_label(ruleset).to_string() + " matched action " +
                         action_text + " for this input";
  return decision;
}

}  // namespace tessil_policy
