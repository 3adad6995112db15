#include "tessil_policy/ruleset.hpp"

#include <array>
#include <type_traits>

#include "json_map.hpp"
#include "tessil_error/try.hpp"

namespace tessil_policy {
namespace {

using json::Element;
using json::Fields;
using json::Result;
using json::Value;

// In the order of the alternatives of PolicyCondition::test.
constexpr std::array<std::string_view, 8> kConditionOps = {
    "equals", "not_equals", "one_of", "at_least", "at_most", "in_range", "present", "absent"};

// Reads the one field of a condition variant that has exactly one.
template <typename Read>
auto read_single_field(Element object, std::string_view variant, std::string_view key, Read read)
    -> std::invoke_result_t<Read, Element> {
  const std::array<std::string_view, 1> names = {key};
  const Fields fields = TRY(Fields::read(object, variant, names));
  return read(TRY(fields.required(0)));
}

Result<std::vector<std::string>> read_strings(Element element) {
  return json::read_array(element, json::read_string);
}

Result<PolicyCondition::InRange> read_in_range(Element object) {
  static constexpr std::array<std::string_view, 2> kKeys = {"min", "max"};
  const Fields fields = TRY(Fields::read(object, "InRange", kKeys));
  const std::int64_t min = TRY(json::read_i64(TRY(fields.required(0))));
  const std::int64_t max = TRY(json::read_i64(TRY(fields.required(1))));
  return PolicyCondition::InRange{min, max};
}

Result<ConditionMap> read_conditions(Element element) {
  return read_map(element, read_policy_condition);
}


Value conditions_to_json(const ConditionMap& conditions) {
  return map_to_json(conditions, [](const PolicyCondition& c) { return to_json(c); });
}

}  // namespace

Result<PolicyCondition> read_policy_condition(Element element) {
  using C = PolicyCondition;
  const std::size_t op = TRY(json::read_tag(element, "op", "PolicyCondition", kConditionOps));
  switch (op) {
    case 0: {
      auto value = TRY(read_single_field(element, "Equals", "value", json::read_string));
      return C{C::Equals{std::move(value)}};
    }
    case 1: {
      auto value = TRY(read_single_field(element, "NotEquals", "value", json::read_string));
      return C{C::NotEquals{std::move(value)}};
    }
    case 2: {
      auto values = TRY(read_single_field(element, "OneOf", "values", read_strings));
      return C{C::OneOf{std::move(values)}};
    }
    case 3: {
      const std::int64_t min = TRY(read_single_field(element, "AtLeast", "min", json::read_i64));
      return C{C::AtLeast{min}};
    }
    case 4: {
      const std::int64_t max = TRY(read_single_field(element, "AtMost", "max", json::read_i64));
      return C{C::AtMost{max}};
    }
    case 5: {
      const C::InRange range = TRY(read_in_range(element));
      return C{range};
    }
    case 6:
      return C{C::Present{}};
    default:
      return C{C::Absent{}};
  }
}

Result<PolicyRule> read_policy_rule(Element element) {
  static constexpr std::array<std::string_view, 8> kKeys = {"rule_id",    "rule_name",     "action",
                                                            "actor_type", "resource_type", "facts",
                                                            "context",    "effect"};
  const Fields fields = TRY(Fields::read(element, "PolicyRule", kKeys));
  auto rule_id = TRY(json::read_string(TRY(fields.required(0))));
  std::optional<std::string> rule_name;
  if (auto name = fields.nullable(1)) rule_name = TRY(json::read_string(*name));
  auto action = TRY(PolicyActionId::from_json(TRY(fields.required(2))));
  std::optional<PolicyActorType> actor_type;
  if (auto actor = fields.nullable(3)) actor_type = TRY(kPolicyActorTypeNames.read(*actor));
  std::optional<std::string> resource_type;
  if (auto resource = fields.nullable(4)) resource_type = TRY(json::read_string(*resource));
  ConditionMap facts;
  if (auto map = fields.optional(5)) facts = TRY(read_conditions(*map));
  ConditionMap context;
  if (auto map = fields.optional(6)) context = TRY(read_conditions(*map));
  const Decision effect = TRY(kDecisionNames.read(TRY(fields.required(7))));
  return PolicyRule{std::move(rule_id),       std::move(rule_name), std::move(action),  actor_type,
                    std::move(resource_type), std::move(facts),     std::move(context), effect};
}

Result<PolicyRuleset> read_policy_ruleset(Element element) {
  static constexpr std::array<std::string_view, 5> kKeys = {"ruleset_id", "product_id", "version",
                                                            "rules", "decision_ttl_seconds"};
  // The array form may stop after `version`, like the object form may leave
  // out the rules and the time to live.
  const Fields fields = TRY(Fields::read(element, "PolicyRuleset", kKeys, 3));
  auto ruleset_id = TRY(tessil_contracts::PolicyId::from_json(TRY(fields.required(0))));
  auto product_id = TRY(tessil_contracts::ProductId::from_json(TRY(fields.required(1))));
  const std::uint64_t version = TRY(json::read_u64(TRY(fields.required(2))));
  std::vector<PolicyRule> rules;
  if (auto list = fields.optional(3)) rules = TRY(json::read_array(*list, read_policy_rule));
  std::optional<std::uint32_t> decision_ttl_seconds;
  if (auto ttl = fields.nullable(4)) decision_ttl_seconds = TRY(json::read_u32(*ttl));
  return PolicyRuleset{std::move(ruleset_id), std::move(product_id), version, std::move(rules),
                       decision_ttl_seconds};
}

Value to_json(const PolicyCondition& condition) {
  using C = PolicyCondition;
  json::Object object;
  object.add("op", Value(std::string(kConditionOps[condition.test.index()])));
  std::visit(
      [&](const auto& test) {
        using T = std::decay_t<decltype(test)>;
        if constexpr (std::is_same_v<T, C::Equals> || std::is_same_v<T, C::NotEquals>) {
          object.add("value", Value(test.value));
        } else if constexpr (std::is_same_v<T, C::OneOf>) {
          object.add("values", json::texts_to_json(test.values));
        } else if constexpr (std::is_same_v<T, C::AtLeast>) {
          object.add("min", Value::integer(test.min));
        } else if constexpr (std::is_same_v<T, C::AtMost>) {
          object.add("max", Value::integer(test.max));
        } else if constexpr (std::is_same_v<T, C::InRange>) {
          object.add("min", Value::integer(test.min));
          object.add("max", Value::integer(test.max));
        }
      },
      condition.test);
  return Value(std::move(object));
}

Value to_json(const PolicyRule& rule) {
  json::Object object;
  object.add("rule_id", Value(rule.rule_id));
  if (rule.rule_name) object.add("rule_name", Value(*rule.rule_name));
  object.add("action", rule.action.to_json());
  if (rule.actor_type) object.add("actor_type", kPolicyActorTypeNames.to_json(*rule.actor_type));
  if (rule.resource_type) object.add("resource_type", Value(*rule.resource_type));
  if (!rule.facts.empty()) object.add("facts", conditions_to_json(rule.facts));
  if (!rule.context.empty()) object.add("context", conditions_to_json(rule.context));
  object.add("effect", kDecisionNames.to_json(rule.effect));
  return Value(std::move(object));
}

Value to_json(const PolicyRuleset& ruleset) {
  json::Object object;
  object.add("ruleset_id", ruleset.ruleset_id.to_json());
  object.add("product_id", ruleset.product_id.to_json());
  object.add("version", Value::unsigned_integer(ruleset.version));
  object.add("rules", json::array_to_json(
                          ruleset.rules, [](const PolicyRule& rule) { return to_json(rule); }));
  if (ruleset.decision_ttl_seconds) {
    object.add("decision_ttl_seconds", Value::unsigned_integer(*ruleset.decision_ttl_seconds));
  }
  return Value(std::move(object));
}

}  // namespace tessil_policy
