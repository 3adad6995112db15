#include <string_view>
#include <unordered_set>

#include "json/utf8.hpp"
#include "tessil_error/try.hpp"
#include "tessil_policy/ruleset.hpp"

namespace tessil_policy {
namespace {

std::expected<void, PolicyRulesetError> check_conditions(const PolicyRule& rule,
                                                         const ConditionMap& conditions) {
  for (const auto& [key, condition] : conditions) {
    if (const auto* one_of = std::get_if<PolicyCondition::OneOf>(&condition.test)) {
      if (one_of->values.empty()) {
        return std::unexpected(PolicyRulesetError::empty_one_of(rule.rule_id, key));
      }
    } else if (const auto* range = std::get_if<PolicyCondition::InRange>(&condition.test)) {
      if (range->min > range->max) {
        return std::unexpected(
            PolicyRulesetError::inverted_range(rule.rule_id, key, range->min, range->max));
      }
    }
  }
  return {};
}

}  // namespace

std::expected<void, PolicyRulesetError> PolicyRuleset::validate() const {
  if (decision_ttl_seconds && *decision_ttl_seconds == 0) {
    return std::unexpected(PolicyRulesetError::zero_decision_ttl());
  }
  std::unordered_set<std::string_view> seen_ids;
  seen_ids.reserve(rules.size());
  for (std::size_t index = 0; index < rules.size(); ++index) {
    const PolicyRule& rule = rules[index];
    if (json::utf8::trim_white_space(rule.rule_id).empty()) {
      return std::unexpected(PolicyRulesetError::empty_rule_id(index));
    }
    if (!seen_ids.insert(rule.rule_id).second) {
      return std::unexpected(PolicyRulesetError::duplicate_rule_id(rule.rule_id));
    }
    if (rule.action.product() != product_id) {
      return std::unexpected(PolicyRulesetError::foreign_product_action(
          rule.rule_id, rule.action.canonical(), product_id.as_str()));
    }
    if (rule.effect == Decision::Warn) {
      return std::unexpected(PolicyRulesetError::warn_effect(rule.rule_id, rule.effect));
    }
    TRY(check_conditions(rule, rule.facts));
    TRY(check_conditions(rule, rule.context));
  }
  return {};
}

}  // namespace tessil_policy
