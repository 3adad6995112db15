#include "tessil_policy/shadowing.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <variant>

namespace tessil_policy {
namespace {

using C = PolicyCondition;

// Numeric tests hold for the integers of an inclusive range, and only for
// those written in strict integer form.
struct IntegerRange {
  std::int64_t min;
  std::int64_t max;
};

std::optional<IntegerRange> integer_range(const PolicyCondition& condition) {
  constexpr std::int64_t kLowest = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kHighest = std::numeric_limits<std::int64_t>::max();
  if (const auto* c = std::get_if<C::AtLeast>(&condition.test))
    return IntegerRange{c->min, kHighest};
  if (const auto* c = std::get_if<C::AtMost>(&condition.test)) return IntegerRange{kLowest, c->max};
  if (const auto* c = std::get_if<C::InRange>(&condition.test)) return IntegerRange{c->min, c->max};
  return std::nullopt;
}

// Ranges this small are checked value by value, so that an equality or a
// list can be seen to cover them.
constexpr std::uint64_t kEnumerableRange = 1024;

bool covers_range(const PolicyCondition& broader, IntegerRange narrower) {
  if (narrower.min > narrower.max) return true;  // holds for nothing
  if (const auto range = integer_range(broader)) {
    return range->min <= narrower.min && narrower.max <= range->max;
  }
  const auto width =
      static_cast<std::uint64_t>(narrower.max) - static_cast<std::uint64_t>(narrower.min);
  if (width >= kEnumerableRange) {
    // Only conditions that hold for nearly every text are left to cover it.
    if (std::holds_alternative<C::Present>(broader.test)) return true;
    if (const auto* c = std::get_if<C::NotEquals>(&broader.test)) {
      return !PolicyCondition{C::InRange{narrower.min, narrower.max}}.holds(c->value);
    }
    return false;
  }
  for (std::int64_t n = narrower.min;; ++n) {
    if (!broader.holds(std::to_string(n))) return false;
    if (n == narrower.max) return true;
  }
}

}  // namespace

bool condition_covers(const PolicyCondition& broader, const PolicyCondition& narrower) {
  if (const auto range = integer_range(narrower)) return covers_range(broader, *range);
  return std::visit(
      [&](const auto& n) -> bool {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, C::Absent>) {
          return broader.holds(std::nullopt);
        } else if constexpr (std::is_same_v<T, C::Equals>) {
          return broader.holds(n.value);
        } else if constexpr (std::is_same_v<T, C::OneOf>) {
          return std::ranges::all_of(
              n.values, [&](const std::string& value) { return broader.holds(value); });
        } else if constexpr (std::is_same_v<T, C::Present>) {
          return std::holds_alternative<C::Present>(broader.test);
        } else if constexpr (std::is_same_v<T, C::NotEquals>) {
          // Every text but one: only a test that lets through every text, or
          // all but that same one, covers it.
          if (std::holds_alternative<C::Present>(broader.test)) return true;
          const auto* other = std::get_if<C::NotEquals>(&broader.test);
          return other != nullptr && other->value == n.value;
        } else {
          return false;  // the numeric tests, handled above
        }
      },
      narrower.test);
}

namespace {

bool conditions_cover(const ConditionMap& broader, const ConditionMap& narrower) {
  // No test holds both for a missing key and for every text, so a key that
  // only `broader` tests lets `narrower` match an input `broader` does not.
  return std::ranges::all_of(broader, [&](const auto& entry) {
    const auto found = narrower.find(entry.first);
    return found != narrower.end() && condition_covers(entry.second, found->second);
  });
}

}  // namespace

bool rule_covers(const PolicyRule& earlier, const PolicyRule& later) {
  if (!(earlier.action == later.action)) return false;
  if (earlier.actor_type && earlier.actor_type != later.actor_type) return false;
  if (earlier.resource_type && earlier.resource_type != later.resource_type) return false;
  return conditions_cover(earlier.facts, later.facts) &&
         conditions_cover(earlier.context, later.context);
}

std::optional<std::size_t> shadowing_rule(std::span<const PolicyRule> rules, std::size_t index) {
  for (std::size_t i = 0; i < index; ++i) {
    if (rule_covers(rules[i], rules[index])) return i;
  }
  return std::nullopt;
}

}  // namespace tessil_policy
