/*
 * Holds every key of a template, ruleset or signed envelope against the key lists the readers use.
 * It descends from the root through steps, each step's kind and that kind's adapter action, edges,
 * rules, and the conditions under a rule's `facts` and `context`. Records given as arrays carry no
 * keys and are passed over. A tagged object is checked against its tag plus the keys of the
 * alternative its tag names. If the tag is missing, is not a string or names no alternative, that
 * object's own keys go unchecked.
 */
#include "known_keys.hpp"

#include <string>
#include <vector>

#include "corvane_contracts/workflow_template.hpp"
#include "json/quoted.hpp"
#include "json/suggestion.hpp"
#include "tessil_crypto/signed_envelope.hpp"
#include "tessil_policy/ruleset.hpp"

namespace corvane_lint {
namespace {

using json::KeyList;

// A key near a known one is taken for a misspelling of it: an error, since
// what it says is lost. A key far from all is likely a note the author added
// on purpose, which the reader drops: a warning.
void check_keys(const Place& record, KeyList known, std::string_view record_name,
                Findings& findings) {
  if (record.element.type() != json::Type::Object) return;  // the array form has no keys
  for (std::size_t m = 0; m < record.element.size(); ++m) {
    const json::Member member = record.element.member(m);
    // A known key gives no finding; only unknown ones go on.
    if (std::ranges::find(known, member.key()) != known.end()) continue;
    Place at = record.child(member);
    // The finding points at the key's own position, while the pointer stays that of the member's
    // value.
    at.element = member.key_element();
    const std::string message =
        "unknown key " + json::quoted(member.key()) + " in " + std::string(record_name);
    // closest_name decides the severity: a near match is an error with a suggestion, and no match
    // is a warning.
    if (const auto meant = json::closest_name(member.key(), known)) {
      findings.add(at, Severity::Error, "unknown-key", message + " is ignored",
                   "did you mean " + json::quoted(*meant) + "?");
    } else {
      findings.add(at, Severity::Warning, "unknown-key", message + " is ignored",
                   "remove it: nothing reads it");
    }
  }
}

// An object tagged by its own key `tag`: the tag and the keys of the
// alternative it names.
void check_tagged_keys(const Place& object, std::string_view tag,
                       std::span<const json::TaggedKeys> alternatives, std::string_view what,
                       Findings& findings) {
  const auto tag_value = object.field({}, tag);
  // Without a string tag no alternative can be picked, so the object's keys are left unchecked.
  if (!tag_value || tag_value->element.type() != json::Type::String) return;
  for (const json::TaggedKeys& alternative : alternatives) {
    if (alternative.tag != tag_value->element.as_string()) continue;
    // The tag key itself is always known, besides the alternative's own keys.
    std::vector<std::string_view> known{tag};
    known.insert(known.end(), alternative.keys.begin(), alternative.keys.end());
    // The record name joins the kind and tag, such as "a step kind" followed by the tag value.
    check_keys(object, known, std::string(what) + " " + std::string(alternative.tag), findings);
  }
}

// Each element of the array under `key` of `record`.
template <typename Check>
void for_each_element(const Place& record, KeyList keys, std::string_view key, Check check) {
  const auto list = record.field(keys, key);
  // A missing list or a non-array is skipped.
  if (!list || list->element.type() != json::Type::Array) return;
  for (std::size_t i = 0; i < list->element.size(); ++i) check(list->child(i));
}

void check_step_keys(const Place& step, Findings& findings) {
  using namespace corvane_contracts;
  check_keys(step, kStepDefinitionKeys, "a step", findings);
  // The kind is found as the reader finds it, by key or by its position in the step's array form.
  const auto kind = step.field(kStepDefinitionKeys, "kind");
  if (!kind) return;
  check_tagged_keys(*kind, kStepKindTag, step_kind_keys(), "a step kind", findings);
  // Only an action given as an object is checked, since an action of another type has no keys.
  if (const auto action = kind->field({}, "action");
      action && action->element.type() == json::Type::Object) {
    check_tagged_keys(*action, kAdapterKindTag, adapter_kind_keys(), "an adapter action", findings);
  }
}

void check_rule_keys(const Place& rule, Findings& findings) {
  using namespace tessil_policy;
  check_keys(rule, kPolicyRuleKeys, "a rule", findings);
  // The members of these maps are named freely, so only each member's value is checked, as a
  // condition tagged by kConditionTag.
  for (const std::string_view map_key : {"facts", "context"}) {
    const auto map = rule.field(kPolicyRuleKeys, map_key);
    if (!map || map->element.type() != json::Type::Object) continue;
    for (std::size_t m = 0; m < map->element.size(); ++m) {
      check_tagged_keys(map->child(map->element.member(m)), kConditionTag, condition_keys(),
                        "a condition", findings);
    }
  }
}

}  // namespace

void check_template_keys(const Place& root, Findings& findings) {
  using namespace corvane_contracts;
  check_keys(root, kWorkflowTemplateKeys, "the template", findings);
  for_each_element(root, kWorkflowTemplateKeys, "steps",
                   [&](const Place& step) { check_step_keys(step, findings); });
  for_each_element(root, kWorkflowTemplateKeys, "edges", [&](const Place& edge) {
    // An edge has no tagged parts, so its own keys are all that is checked.
    check_keys(edge, kStepEdgeKeys, "an edge", findings);
  });
}

void check_ruleset_keys(const Place& root, Findings& findings) {
  using namespace tessil_policy;
  check_keys(root, kPolicyRulesetKeys, "the ruleset", findings);
  for_each_element(root, kPolicyRulesetKeys, "rules",
                   [&](const Place& rule) { check_rule_keys(rule, findings); });
}

void check_envelope_keys(const Place& root, Findings& findings) {
  check_keys(root, tessil_crypto::kSignedEnvelopeKeys, "the signed envelope", findings);
}

}  // namespace corvane_lint
