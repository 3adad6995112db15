/*
 * Builds the fixed policy ruleset from a static table of four rows, each turned into a PolicyRule
 * for the "corvane" product and then verified together as version 1 of one ruleset. builtin()
 * hands that ruleset to create() to get a client. A failure while forming the product id, an
 * action id or the verified ruleset is passed up as a PolicyClientError, and no ruleset is
 * returned.
 */
#include "corvane_engine/builtin_ruleset.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace corvane_engine {
namespace {

using tessil_policy::Decision;
using tessil_policy::PolicyRule;

// The letters of "corvane", zero bytes, and 0x21 last.
constexpr std::array<std::uint8_t, 16> kRulesetId = {0x63, 0x6f, 0x72, 0x76, 0x61, 0x6e, 0x65, 0,
                                                     0,    0,    0,    0,    0,    0,    0,    0x21};

// One table row. The only condition a row can express is that the change_window fact equals
// "open".
struct RuleData {
  const char* rule_id;
  const char* rule_name;
  const char* action;  // the dotted path below the product
  bool needs_open_change_window;
  Decision effect;
};

// The action id is the product slug, ':' and the dotted path, for example
// "corvane:flow.start-high-risk". A path that does not parse is reported as product_id_failed,
// carrying the parser's text.
std::expected<PolicyRule, PolicyClientError> rule(const tessil_contracts::ProductId& product,
                                                  const RuleData& data) {
  auto action = tessil_policy::PolicyActionId::from_str(product.as_str() + ":" + data.action);
  if (!action) return std::unexpected(PolicyClientError::product_id_failed(action.error().message()));
  tessil_policy::ConditionMap facts;
  // Without the flag the condition map stays empty, so the rule matches whatever the instance's
  // facts are.
  if (data.needs_open_change_window) {
    facts.emplace("change_window",
                  tessil_policy::PolicyCondition{tessil_policy::PolicyCondition::Equals{"open"}});
  }
  return PolicyRule{data.rule_id, data.rule_name, std::move(*action), std::nullopt, std::nullopt,
                    std::move(facts), {}, data.effect};
}

}  // namespace

std::expected<tessil_policy::VerifiedRuleset, PolicyClientError> builtin_ruleset() {
  // Both flow.start-high-risk rows match a request whose change window is open, because the Deny
  // row has no condition.
  static const RuleData kRules[] = {
      {"high-risk-start-inside-change-window",
       "high-risk flow may start inside an open change window", "flow.start-high-risk", true,
       Decision::Allow},
      {"high-risk-start-outside-change-window", "otherwise a high-risk flow does not start",
       "flow.start-high-risk", false, Decision::Deny},
      {"rollout-needs-a-human", "a rollout is promptable, not automatic", "update.rollout", false,
       Decision::RequireApproval},
      {"notify-ops", "telling operations something is always permitted", "notify.ops", false,
       Decision::Allow},
  };
  auto product = corvane_product();
  if (!product) return std::unexpected(std::move(product).error());
  std::vector<PolicyRule> rules;
  for (const RuleData& data : kRules) {
    auto built = rule(*product, data);
    // The first row that fails ends the build.
    if (!built) return std::unexpected(std::move(built).error());
    rules.push_back(std::move(*built));
  }
  auto ruleset = tessil_policy::VerifiedRuleset::create(
      tessil_contracts::PolicyId::from_uuid(tessil_contracts::Uuid::from_bytes(kRulesetId)),
      std::move(*product), 1, std::move(rules));
  if (!ruleset) return std::unexpected(PolicyClientError::invalid_ruleset(ruleset.error()));
  return std::move(*ruleset);
}

std::expected<RulesetPolicyClient, PolicyClientError> RulesetPolicyClient::builtin(
    tessil_contracts::Timestamp at, tessil_contracts::IdSource& ids) {
  auto ruleset = builtin_ruleset();
  if (!ruleset) return std::unexpected(std::move(ruleset).error());
  // The product given is "corvane", so create()'s foreign-product check passes.
  return create(std::move(*ruleset), at, ids);
}

}  // namespace corvane_engine
