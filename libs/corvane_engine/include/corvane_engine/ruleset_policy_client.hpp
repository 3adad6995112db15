#pragma once
// The policy client over one verified ruleset: turns an instance into a
// policy input and evaluates it. It refuses to enforce a ruleset that governs
// another product.

#include <expected>
#include <string>
#include <string_view>

#include "corvane_engine/policy_client.hpp"
#include "tessil_contracts/id_source.hpp"
#include "tessil_contracts/slug.hpp"
#include "tessil_contracts/timestamp.hpp"
#include "tessil_policy/ruleset_error.hpp"
#include "tessil_policy/verified_ruleset.hpp"

namespace corvane_engine {

enum class PolicyClientErrorKind {
  InvalidRuleset,
  ProductIdFailed,
  ForeignProduct,
  InvalidAction,
  EvaluationFailed
};

class PolicyClientError {
 public:
  static PolicyClientError invalid_ruleset(const tessil_policy::PolicyRulesetError& error);
  static PolicyClientError product_id_failed(std::string text);
  static PolicyClientError foreign_product(std::string product_id);
  static PolicyClientError invalid_action(std::string action, std::string reason);
  static PolicyClientError evaluation_failed(std::string reason);

  PolicyClientErrorKind kind() const { return kind_; }
  std::string message() const;

 private:
  PolicyClientError(PolicyClientErrorKind kind, std::string detail)
      : kind_(kind), detail_(std::move(detail)) {}
  PolicyClientErrorKind kind_;
  std::string detail_;
};

// The product id "corvane"; ProductIdFailed with the core error's text if it
// is no valid slug.
[[nodiscard]] std::expected<tessil_contracts::ProductId, PolicyClientError> corvane_product();

// The action id a `policy_check` step asks about: its dotted action behind
// "corvane:". InvalidAction (or ProductIdFailed) when that is no action id.
[[nodiscard]] std::expected<tessil_policy::PolicyActionId, PolicyClientError> step_action_id(
    std::string_view action);

// Whether `rule` can decide a request the client makes about `action` for some
// instance: a rule for that action whose actor type and resource type, when
// set, are the ones every such request carries. Its conditions are left out:
// some instance's facts may meet them.
[[nodiscard]] bool can_decide_step_action(const tessil_policy::PolicyRule& rule,
                                          const tessil_policy::PolicyActionId& action);

class RulesetPolicyClient final : public PolicyClient {
 public:
  // A client enforcing `ruleset`, using `at` as the request and evaluation
  // time of every decision and `ids` for decision ids. Fails with
  // ForeignProduct when the ruleset governs another product than "corvane".
  // REQUIRES: `ids` outlives the client.
  [[nodiscard]] static std::expected<RulesetPolicyClient, PolicyClientError> create(
      tessil_policy::VerifiedRuleset ruleset, tessil_contracts::Timestamp at,
      tessil_contracts::IdSource& ids);

  // create() over builtin_ruleset().
  [[nodiscard]] static std::expected<RulesetPolicyClient, PolicyClientError> builtin(
      tessil_contracts::Timestamp at, tessil_contracts::IdSource& ids);

  // The action id is "corvane:" and `action`'s dot-separated segments; a
  // malformed action, or a failed evaluation, gives Unknown without a decision.
  PolicyOutcome decide(std::string_view action,
                       const corvane_contracts::WorkflowInstance& instance) const override;

  // decide() with the reason there is no decision kept: InvalidAction for a
  // malformed action, EvaluationFailed with the evaluator's text. For callers
  // that show a decision to a person rather than act on it.
  [[nodiscard]] std::expected<tessil_policy::PolicyDecision, PolicyClientError> evaluate(
      std::string_view action, const corvane_contracts::WorkflowInstance& instance) const;

  const tessil_policy::VerifiedRuleset& ruleset() const { return ruleset_; }

 private:
  RulesetPolicyClient(tessil_policy::VerifiedRuleset ruleset, tessil_contracts::ProductId product,
                      tessil_contracts::Timestamp at, tessil_contracts::IdSource& ids)
      : ruleset_(std::move(ruleset)), product_(std::move(product)), at_(at), ids_(&ids) {}

  tessil_policy::VerifiedRuleset ruleset_;
  tessil_contracts::ProductId product_;
  tessil_contracts::Timestamp at_;
  tessil_contracts::IdSource* ids_;
};

}  // namespace corvane_engine
