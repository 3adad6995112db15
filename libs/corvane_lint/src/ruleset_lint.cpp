/*
 * Lints a ruleset after it has been read. A failure of ruleset.validate() gives one error at the
 * root. Then each rule is checked for a blank name and for being shadowed by an earlier rule. Rule
 * findings are placed at the rule's element in the `rules` list, found by the same index as in
 * ruleset.rules.
 */
#include "ruleset_lint.hpp"

#include "json/quoted.hpp"
#include "tessil_policy/shadowing.hpp"

namespace corvane_lint {

void lint_ruleset(const tessil_policy::PolicyRuleset& ruleset, const Place& root,
                  Findings& findings) {
  using tessil_policy::kPolicyRuleKeys;
  using tessil_policy::kPolicyRulesetKeys;
  // This is the same check the error text says signing applies, so it is reported as an error.
  if (auto valid = ruleset.validate(); !valid) {
    findings.add(root, Severity::Error, "invalid-ruleset", valid.error().message(),
                 "fix it as the message says; `policy sign` refuses the ruleset until then");
  }
  // Dereferenced only inside the loop, so a ruleset with no rules needs no list.
  const auto rule_list = root.field(kPolicyRulesetKeys, "rules");
  for (std::size_t i = 0; i < ruleset.rules.size(); ++i) {
    const tessil_policy::PolicyRule& rule = ruleset.rules[i];
    const Place at = rule_list->child(i);
    if (rule.rule_name && is_blank(*rule.rule_name)) {
      // Falls back to the rule's own place when no rule_name field is found.
      findings.add(at.field(kPolicyRuleKeys, "rule_name").value_or(at), Severity::Warning,
                   "empty-name", "rule " + json::quoted(rule.rule_id) + " has an empty name",
                   "name the rule, or leave rule_name out; explanations show it");
    }
    // Gives the index of an earlier rule that matches every input this rule matches, or nothing.
    const auto earlier = tessil_policy::shadowing_rule(ruleset.rules, i);
    if (!earlier) continue;
    const tessil_policy::PolicyRule& shadow = ruleset.rules[*earlier];
    // A shadowed rule with the same effect changes nothing; with another, the
    // decision its author meant is never made.
    const bool same_effect = shadow.effect == rule.effect;
    // For example, an earlier "deny" over a later "allow" is an error, while two rules that both
    // deny give only a warning.
    findings.add(at, same_effect ? Severity::Warning : Severity::Error, "shadowed-rule",
                 "rule " + json::quoted(rule.rule_id) + " never decides: the earlier rule " +
                     json::quoted(shadow.rule_id) + " matches every input it matches",
                 same_effect ? "remove it; the earlier rule already has its effect"
                             : "move it above rule " + json::quoted(shadow.rule_id) +
                                   ", or narrow that rule's conditions");
  }
}

}  // namespace corvane_lint
