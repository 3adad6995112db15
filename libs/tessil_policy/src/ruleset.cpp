#include "tessil_policy/ruleset.hpp"

#include <array>
#include <type_traits>
#include <variant>

#include "json/map.hpp"
#include "tessil_error/try.hpp"

namespace tessil_policy {
namespace {

using json::Element;
using json::Fields;
using json::Result;
using json::Value;

using C = PolicyCondition;
using ConditionTest = decltype(PolicyCondition::test);

// The "op" tags, in the order of ConditionTest's alternatives: tag i names
// alternative i, for reading and for writing.
constexpr std::array<std::string_view, 8> kConditionOps = {
    "equals", "not_equals", "one_of", "at_least", "at_most", "in_range", "present", "absent"};
static_assert(kConditionOps.size() == std::variant_size_v<ConditionTest>);

constexpr auto kValueKeys = std::to_array<std::string_view>({"value"});
constexpr auto kValuesKeys = std::to_array<std::string_view>({"values"});
constexpr auto kMinKeys = std::to_array<std::string_view>({"min"});
constexpr auto kMaxKeys = std::to_array<std::string_view>({"max"});
constexpr auto kRangeKeys = std::to_array<std::string_view>({"min", "max"});

// Presence tests have no fields; whatever else the object holds is ignored.
constexpr std::array<json::TaggedKeys, 8> kConditionKeys = {{
    {kConditionOps[0], kValueKeys},
    {kConditionOps[1], kValueKeys},
    {kConditionOps[2], kValuesKeys},
    {kConditionOps[3], kMinKeys},
    {kConditionOps[4], kMaxKeys},
    {kConditionOps[5], kRangeKeys},
    {kConditionOps[6], {}},
    {kConditionOps[7], {}},
}};

Result<std::vector<std::string>> read_strings(Element element) {
  return json::read_array(element, json::read_string);
}

Result<C::Equals> read_equals(Element object) {
  auto value = TRY(json::read_one_field(object, "Equals", kValueKeys[0], json::read_string));
  return C::Equals{std::move(value)};
}

Result<C::NotEquals> read_not_equals(Element object) {
  auto value = TRY(json::read_one_field(object, "NotEquals", kValueKeys[0], json::read_string));
  return C::NotEquals{std::move(value)};
}

Result<C::OneOf> read_one_of(Element object) {
  auto values = TRY(json::read_one_field(object, "OneOf", kValuesKeys[0], read_strings));
  return C::OneOf{std::move(values)};
}

Result<C::AtLeast> read_at_least(Element object) {
  const std::int64_t min =
      TRY(json::read_one_field(object, "AtLeast", kMinKeys[0], json::read_i64));
  return C::AtLeast{min};
}

Result<C::AtMost> read_at_most(Element object) {
  const std::int64_t max = TRY(json::read_one_field(object, "AtMost", kMaxKeys[0], json::read_i64));
  return C::AtMost{max};
}

Result<C::InRange> read_in_range(Element object) {
  enum Field : std::size_t { kMin, kMax, kFieldCount };
  static_assert(kRangeKeys.size() == kFieldCount);
  const Fields fields = TRY(Fields::read(object, "InRange", kRangeKeys));
  const std::int64_t min = TRY(json::read_i64(TRY(fields.required(kMin))));
  const std::int64_t max = TRY(json::read_i64(TRY(fields.required(kMax))));
  return C::InRange{min, max};
}

Result<C::Present> read_present(Element) { return C::Present{}; }
Result<C::Absent> read_absent(Element) { return C::Absent{}; }

Result<ConditionMap> read_conditions(Element element) {
  return json::read_map(element, read_policy_condition);
}


Value conditions_to_json(const ConditionMap& conditions) {
  return json::map_to_json(conditions, [](const PolicyCondition& c) { return to_json(c); });
}

}  // namespace

std::span<const json::TaggedKeys> condition_keys() { return kConditionKeys; }

Result<PolicyCondition> read_policy_condition(Element element) {
  auto test =
      TRY((json::read_tagged<ConditionTest, read_equals, read_not_equals, read_one_of,
                             read_at_least, read_at_most, read_in_range, read_present, read_absent>(
          element, kConditionTag, "PolicyCondition", kConditionOps)));
  return PolicyCondition{std::move(test)};
}

Result<PolicyRule> read_policy_rule(Element element) {
  enum Field : std::size_t {
    kRuleId,
    kRuleName,
    kAction,
    kActorType,
    kResourceType,
    kFacts,
    kContext,
    kEffect,
    kFieldCount,
  };
  static_assert(kPolicyRuleKeys.size() == kFieldCount);
  const Fields fields = TRY(Fields::read(element, "PolicyRule", kPolicyRuleKeys));
  auto rule_id = TRY(json::read_string(TRY(fields.required(kRuleId))));
  std::optional<std::string> rule_name;
  if (auto name = fields.nullable(kRuleName)) rule_name = TRY(json::read_string(*name));
  auto action = TRY(PolicyActionId::from_json(TRY(fields.required(kAction))));
  std::optional<PolicyActorType> actor_type;
  if (auto actor = fields.nullable(kActorType)) {
    actor_type = TRY(kPolicyActorTypeNames.read(*actor));
  }
  std::optional<std::string> resource_type;
  if (auto resource = fields.nullable(kResourceType)) {
    resource_type = TRY(json::read_string(*resource));
  }
  ConditionMap facts;
  if (auto map = fields.optional(kFacts)) facts = TRY(read_conditions(*map));
  ConditionMap context;
  if (auto map = fields.optional(kContext)) context = TRY(read_conditions(*map));
  const Decision effect = TRY(kDecisionNames.read(TRY(fields.required(kEffect))));
  return PolicyRule{std::move(rule_id),       std::move(rule_name), std::move(action),  actor_type,
                    std::move(resource_type), std::move(facts),     std::move(context), effect};
}

Result<PolicyRuleset> read_policy_ruleset(Element element) {
  enum Field : std::size_t {
    kRulesetId,
    kProductId,
    kVersion,
    kRules,
    kDecisionTtlSeconds,
    kFieldCount,
  };
  static_assert(kPolicyRulesetKeys.size() == kFieldCount);
  // The array form may stop after `version`, like the object form may leave
  // out the rules and the time to live.
  const Fields fields = TRY(Fields::read(element, "PolicyRuleset", kPolicyRulesetKeys, kRules));
  auto ruleset_id = TRY(tessil_contracts::PolicyId::from_json(TRY(fields.required(kRulesetId))));
  auto product_id = TRY(tessil_contracts::ProductId::from_json(TRY(fields.required(kProductId))));
  const std::uint64_t version = TRY(json::read_u64(TRY(fields.required(kVersion))));
  std::vector<PolicyRule> rules;
  if (auto list = fields.optional(kRules)) rules = TRY(json::read_array(*list, read_policy_rule));
  std::optional<std::uint32_t> decision_ttl_seconds;
  if (auto ttl = fields.nullable(kDecisionTtlSeconds)) {
    decision_ttl_seconds = TRY(json::read_u32(*ttl));
  }
  return PolicyRuleset{std::move(ruleset_id), std::move(product_id), version, std::move(rules),
                       decision_ttl_seconds};
}

Value to_json(const PolicyCondition& condition) {
  json::Object object;
  object.add(std::string(kConditionTag), Value(std::string(kConditionOps[condition.test.index()])));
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
