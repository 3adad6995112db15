#pragma once
// Policy rulesets: the unit of policy that is evaluated, signed and shipped. A
// ruleset governs the actions of one product with an ordered list of rules;
// the first rule that matches an input decides (see evaluate.hpp), so the
// order of rules is part of their meaning.
//
// JSON form: keys are read in any order, unknown keys are ignored, a repeated
// key (in a record or in a condition map) and a missing required key are
// refused, and records may also be given as arrays of their field values.
// Writers leave out every optional field that is absent and every empty
// condition map; "rules" is always written.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/document.hpp"
#include "json/enum_names.hpp"
#include "json/record.hpp"
#include "json/value.hpp"
#include "tessil_contracts/ids.hpp"
#include "tessil_contracts/slug.hpp"
#include "tessil_policy/action_id.hpp"
#include "tessil_policy/ruleset_error.hpp"

namespace tessil_policy {

// A rule's effect, and the outcome of an evaluation.
enum class Decision : std::uint8_t {
  Allow,
  Deny,
  Warn,
  RequireApproval,
  RequireReauthentication,
  RequireException,
  Pass,
  Fail,
  NotApplicable,
  Unknown,
};

inline constexpr json::EnumNames<Decision, 10> kDecisionNames{
    {"allow", "deny", "warn", "require_approval", "require_reauthentication", "require_exception",
     "pass", "fail", "not_applicable", "unknown"},
    {"Allow", "Deny", "Warn", "RequireApproval", "RequireReauthentication", "RequireException",
     "Pass", "Fail", "NotApplicable", "Unknown"},
};

// The kind of actor a rule may be restricted to.
enum class PolicyActorType : std::uint8_t {
  User,
  Administrator,
  Device,
  Service,
  Product,
  FederationPeer,
  System,
  Unknown,
};

inline constexpr json::EnumNames<PolicyActorType, 8> kPolicyActorTypeNames{
    {"user", "administrator", "device", "service", "product", "federation_peer", "system",
     "unknown"},
    {"User", "Administrator", "Device", "Service", "Product", "FederationPeer", "System",
     "Unknown"},
};

// A test on the text found under one key of an input's facts or context. In
// JSON an object tagged by "op" ("equals", "not_equals", "one_of", "at_least",
// "at_most", "in_range", "present", "absent") with the variant's fields beside
// the tag.
struct PolicyCondition {
  struct Equals {
    std::string value;
    friend bool operator==(const Equals&, const Equals&) = default;
  };
  struct NotEquals {
    std::string value;
    friend bool operator==(const NotEquals&, const NotEquals&) = default;
  };
  struct OneOf {
    std::vector<std::string> values;
    friend bool operator==(const OneOf&, const OneOf&) = default;
  };
  struct AtLeast {
    std::int64_t min = 0;
    friend bool operator==(const AtLeast&, const AtLeast&) = default;
  };
  struct AtMost {
    std::int64_t max = 0;
    friend bool operator==(const AtMost&, const AtMost&) = default;
  };
  // Both bounds are inclusive.
  struct InRange {
    std::int64_t min = 0;
    std::int64_t max = 0;
    friend bool operator==(const InRange&, const InRange&) = default;
  };
  struct Present {
    friend bool operator==(const Present&, const Present&) = default;
  };
  struct Absent {
    friend bool operator==(const Absent&, const Absent&) = default;
  };

  std::variant<Equals, NotEquals, OneOf, AtLeast, AtMost, InRange, Present, Absent> test;

  // Whether the condition holds for `value`, the text under the condition's key
  // (nothing when the key is missing). Only Absent holds for a missing key. The
  // numeric tests hold only for a text in strict integer form: a signed 64-bit
  // decimal that reads back the same when written plainly, so 42, -7 and 0
  // qualify but +42, 042, -0, " 42" and 4.0 do not.
  bool holds(std::optional<std::string_view> value) const;

  friend bool operator==(const PolicyCondition&, const PolicyCondition&) = default;
};

// Conditions by key, kept in ascending byte order of the keys.
using ConditionMap = std::map<std::string, PolicyCondition>;

struct PolicyRule {
  std::string rule_id;
  std::optional<std::string> rule_name;  // shown in explanations
  PolicyActionId action;
  std::optional<PolicyActorType> actor_type;  // when set, only inputs of that actor type
  std::optional<std::string> resource_type;   // when set, only inputs of exactly that type
  ConditionMap facts;
  ConditionMap context;
  Decision effect;

  friend bool operator==(const PolicyRule&, const PolicyRule&) = default;
};

class VerifiedRuleset;

struct PolicyRuleset {
  tessil_contracts::PolicyId ruleset_id;
  tessil_contracts::ProductId product_id;  // the one product whose actions it governs
  std::uint64_t version;
  std::vector<PolicyRule> rules;
  // Absent: decisions never expire.
  std::optional<std::uint32_t> decision_ttl_seconds;

  // The structural checks every ruleset must pass before it is signed, verified
  // or evaluated, stopping at the first failure: a zero decision_ttl_seconds;
  // then per rule in order an id that is empty after trimming white space, an
  // id already used by an earlier rule, an action of another product, the
  // effect Warn, and, over facts then context in key order, an empty OneOf or
  // an InRange whose min exceeds its max.
  [[nodiscard]] std::expected<void, PolicyRulesetError> validate() const;

  // Takes the ruleset over and validates it: the way to a VerifiedRuleset for a
  // ruleset whose origin was checked elsewhere (include verified_ruleset.hpp).
  [[nodiscard]] static std::expected<VerifiedRuleset, PolicyRulesetError> verify(
      PolicyRuleset ruleset);

  friend bool operator==(const PolicyRuleset&, const PolicyRuleset&) = default;
};

// The keys the readers below know, each record's in declaration order; the
// readers take them from here.
inline constexpr auto kPolicyRulesetKeys = std::to_array<std::string_view>(
    {"ruleset_id", "product_id", "version", "rules", "decision_ttl_seconds"});
inline constexpr auto kPolicyRuleKeys = std::to_array<std::string_view>(
    {"rule_id", "rule_name", "action", "actor_type", "resource_type", "facts", "context",
     "effect"});
// The key holding a condition's tag, and each condition's tag with its other
// keys, in the order of the alternatives of PolicyCondition::test.
inline constexpr std::string_view kConditionTag = "op";
std::span<const json::TaggedKeys> condition_keys();

[[nodiscard]] json::Result<PolicyCondition> read_policy_condition(json::Element element);
[[nodiscard]] json::Result<PolicyRule> read_policy_rule(json::Element element);
// An action id that does not parse fails the read with its CoreError text.
[[nodiscard]] json::Result<PolicyRuleset> read_policy_ruleset(json::Element element);

json::Value to_json(const PolicyCondition& condition);
json::Value to_json(const PolicyRule& rule);
json::Value to_json(const PolicyRuleset& ruleset);

}  // namespace tessil_policy
