/*
 * Evaluates the policy actions of workflow steps against a ruleset that governs the corvane
 * product. create() builds the product id and refuses a ruleset for any other product. decide()
 * and evaluate() turn a step's action text into a "corvane:"-prefixed action id. They describe the
 * instance as a request from a system actor about a workflow_instance resource, and pass both to
 * the policy evaluator with the time and id source fixed at creation. Failures come back as
 * PolicyClientError, whose kinds each carry one detail string that message() prefixes.
 */
#include "corvane_engine/ruleset_policy_client.hpp"

#include <utility>
#include <vector>

#include "json/quoted.hpp"
#include "tessil_policy/evaluate.hpp"
#include "tessil_policy/input.hpp"

namespace corvane_engine {
namespace {

using tessil_contracts::ProductId;
using tessil_policy::Decision;
using tessil_policy::PolicyActionId;

// This is both the prefix of every action id the client builds and the only product_id that
// create() accepts.
constexpr std::string_view kProduct = "corvane";
// Who asks and about what, in every request the client makes.
constexpr tessil_policy::PolicyActorType kActorType = tessil_policy::PolicyActorType::System;
// can_decide_step_action compares rules against this same constant, so the resource type a rule
// may restrict to and the one every request sends cannot drift apart.
constexpr std::string_view kResourceType = "workflow_instance";

// "corvane:" and the step's dotted action text: the action id parser splits
// the text at every "." (empty pieces kept, so "a..b" fails on its empty
// segment) and checks each segment and their count.
std::expected<PolicyActionId, PolicyClientError> action_id(const ProductId& product,
                                                           std::string_view action) {
  // For example, the action text "payment.release" is parsed as "corvane:payment.release"; a parse
  // failure keeps the caller's text, not the prefixed one, for the error.
  auto id = PolicyActionId::from_str(product.as_str() + ":" + std::string(action));
  if (!id) {
    return std::unexpected(
        PolicyClientError::invalid_action(std::string(action), id.error().message()));
  }
  return std::move(*id);
}

tessil_policy::PolicyInput policy_input(const ProductId& product, const PolicyActionId& action,
                                        const corvane_contracts::WorkflowInstance& instance,
                                        tessil_contracts::Timestamp at) {
  // The context names the template and version the instance runs, and adds step_id only when the
  // instance has a current step.
  tessil_policy::TextMap context{
      {"template_id", instance.template_id.to_string()},
      {"template_version", std::to_string(instance.template_version)},
  };
  if (instance.current_step) context.emplace("step_id", instance.current_step->to_string());
  // Fields follow PolicyInput's declared order; the actor id is fixed, the action is given in
  // canonical form, and the facts are passed from the instance.
  return tessil_policy::PolicyInput{instance.tenant_id,
                                    instance.workspace_id,
                                    product,
                                    std::string(kResourceType),
                                    instance.instance_id.to_string(),
                                    kActorType,
                                    "corvane-engine",
                                    action.canonical(),
                                    instance.facts,
                                    std::move(context),
                                    at,
                                    1};
}

}  // namespace

PolicyClientError PolicyClientError::invalid_ruleset(const tessil_policy::PolicyRulesetError& error) {
  return PolicyClientError(PolicyClientErrorKind::InvalidRuleset, error.message());
}

PolicyClientError PolicyClientError::product_id_failed(std::string text) {
  return PolicyClientError(PolicyClientErrorKind::ProductIdFailed, std::move(text));
}

PolicyClientError PolicyClientError::foreign_product(std::string product_id) {
  return PolicyClientError(PolicyClientErrorKind::ForeignProduct, std::move(product_id));
}

PolicyClientError PolicyClientError::invalid_action(std::string action, std::string reason) {
  // The action is outside text: shown escaped, so a line break in it cannot
  // pass for a second line of the message.
  return PolicyClientError(PolicyClientErrorKind::InvalidAction,
                           json::escape_for_display(action) + ": " + reason);
}

PolicyClientError PolicyClientError::evaluation_failed(std::string reason) {
  return PolicyClientError(PolicyClientErrorKind::EvaluationFailed, std::move(reason));
}

// Each kind adds its own prefix; the final return of the bare detail covers only a kind_ outside
// the enumeration.
std::string PolicyClientError::message() const {
  switch (kind_) {
    case PolicyClientErrorKind::InvalidRuleset:
      return "policy ruleset invalid: " + detail_;
    case PolicyClientErrorKind::ProductIdFailed:
      return "could not build the corvane product id: " + detail_;
    case PolicyClientErrorKind::ForeignProduct:
      return "ruleset governs product " + detail_ +
             ", but this is Corvane \u2014 refusing to enforce another product's policy";
    case PolicyClientErrorKind::InvalidAction:
      return "not a valid policy action: " + detail_;
    case PolicyClientErrorKind::EvaluationFailed:
      return "policy evaluation failed: " + detail_;
  }
  return detail_;
}

// The product id is rebuilt on every call, and a failure from ProductId::create is reported as
// ProductIdFailed with that failure's message.
std::expected<ProductId, PolicyClientError> corvane_product() {
  auto product = ProductId::create(std::string(kProduct));
  if (!product) return std::unexpected(PolicyClientError::product_id_failed(product.error().message()));
  return std::move(*product);
}

// This builds the same action id a client would build, without needing a ruleset, so action text
// can be checked before any client exists.
std::expected<PolicyActionId, PolicyClientError> step_action_id(std::string_view action) {
  auto product = corvane_product();
  if (!product) return std::unexpected(std::move(product).error());
  return action_id(*product, action);
}

// A rule can decide a step's action only when it names exactly that action and any actor or
// resource type it restricts to is the system actor and workflow_instance that every request
// sends. A rule with neither restriction matches on the action alone.
bool can_decide_step_action(const tessil_policy::PolicyRule& rule, const PolicyActionId& action) {
  return rule.action == action && (!rule.actor_type || *rule.actor_type == kActorType) &&
         (!rule.resource_type || *rule.resource_type == kResourceType);
}

std::expected<RulesetPolicyClient, PolicyClientError> RulesetPolicyClient::create(
    tessil_policy::VerifiedRuleset ruleset, tessil_contracts::Timestamp at,
    tessil_contracts::IdSource& ids) {
  auto product = corvane_product();
  if (!product) return std::unexpected(std::move(product).error());
  // The ruleset was validated and, when it came from outside, its signature
  // checked before it got here; only whose policy it is remains to be seen.
  if (ruleset.ruleset().product_id.as_str() != kProduct) {
    return std::unexpected(
        PolicyClientError::foreign_product(std::string(ruleset.ruleset().product_id.as_str())));
  }
  return RulesetPolicyClient(std::move(ruleset), std::move(*product), at, ids);
}

// Any failure, whether invalid action text or an evaluator error, folds into Decision::Unknown
// with no decision record; callers that need the reason use evaluate().
PolicyOutcome RulesetPolicyClient::decide(
    std::string_view action, const corvane_contracts::WorkflowInstance& instance) const {
  auto decision = evaluate(action, instance);
  if (!decision) return PolicyOutcome{std::nullopt, Decision::Unknown};
  // The effect is read before the decision is moved into the outcome, so it is not taken from a
  // moved-from object.
  const Decision effect = decision->decision;
  return PolicyOutcome{std::move(*decision), effect};
}

std::expected<tessil_policy::PolicyDecision, PolicyClientError> RulesetPolicyClient::evaluate(
    std::string_view action, const corvane_contracts::WorkflowInstance& instance) const {
  auto id = action_id(product_, action);
  if (!id) return std::unexpected(std::move(id).error());
  // Every evaluation uses the at_ time and the ids_ source given to create(), not the clock, so
  // all calls on one client evaluate at the same instant; ids_ is dereferenced on each call.
  auto decision = tessil_policy::evaluate(ruleset_.ruleset(),
                                          policy_input(product_, *id, instance, at_), *id, at_,
                                          *ids_);
  if (!decision) {
    return std::unexpected(PolicyClientError::evaluation_failed(decision.error().message()));
  }
  return std::move(*decision);
}

}  // namespace corvane_engine
