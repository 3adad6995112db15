#pragma once
// Shadowed rules: since the first matching rule decides, a rule placed after
// one that matches every input it matches never decides anything. Telling
// them apart takes no input, only the rules' conditions.

#include <cstddef>
#include <optional>
#include <span>

#include "tessil_policy/ruleset.hpp"

namespace tessil_policy {

// Whether `broader` holds for every value `narrower` holds for (a missing key
// included). Exact: it answers false only when some value holds for
// `narrower` and not for `broader`.
bool condition_covers(const PolicyCondition& broader, const PolicyCondition& narrower);

// Whether `earlier` matches every input that `later` matches: the same action,
// an actor type and a resource type that are absent or the same, and for each
// key `earlier` tests, in facts and in context, a condition of `later` on that
// key that `earlier`'s covers.
bool rule_covers(const PolicyRule& earlier, const PolicyRule& later);

// The position of the first rule before `rules[index]` that covers it, or
// nothing when none does.
// REQUIRES: index < rules.size().
std::optional<std::size_t> shadowing_rule(std::span<const PolicyRule> rules, std::size_t index);

}  // namespace tessil_policy
