// Ruleset bytes through the reader, validation and evaluation: no input may
// crash, a ruleset that reads must read again identically from its own
// output, and a decision's canonical bytes written member by member must be
// those of its JSON tree.

#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "tessil_crypto/canonical.hpp"
#include "tessil_policy/decision.hpp"
#include "tessil_policy/evaluate.hpp"
#include "tessil_policy/input.hpp"
#include "tessil_policy/ruleset.hpp"
#include "tessil_policy/verified_ruleset.hpp"

namespace {

// An input for the ruleset's product that names every key its rules test,
// each with the same text, so that conditions are evaluated, not skipped.
tessil_policy::PolicyInput input_for(const tessil_policy::PolicyRuleset& ruleset,
                                     const std::string& value) {
  tessil_policy::PolicyInput input{tessil_contracts::TenantId(),
                                   tessil_contracts::WorkspaceId(),
                                   ruleset.product_id,
                                   "",
                                   "",
                                   tessil_policy::PolicyActorType::User,
                                   "",
                                   "",
                                   {},
                                   {},
                                   fuzz::fixed_now(),
                                   1};
  for (const tessil_policy::PolicyRule& rule : ruleset.rules) {
    for (const auto& [key, condition] : rule.facts) input.facts.emplace(key, value);
    for (const auto& [key, condition] : rule.context) input.context.emplace(key, value);
    if (rule.resource_type) input.resource_type = *rule.resource_type;
  }
  return input;
}

void check_decision(const tessil_policy::PolicyDecision& decision) {
  std::string direct;
  tessil_policy::append_canonical_json(decision, direct);
  auto through_tree = tessil_crypto::to_canonical_json(tessil_policy::to_json(decision));
  if (!through_tree) fuzz::fail("a decision has a canonical form", through_tree.error().message());
  fuzz::require(direct == *through_tree, "a decision's canonical bytes match its tree's", direct);
}

void check_input(const tessil_policy::PolicyInput& input) {
  auto direct = tessil_policy::canonical_json(input);
  auto through_tree = tessil_crypto::to_canonical_json(tessil_policy::to_json(input));
  fuzz::require(direct.has_value() == through_tree.has_value(),
                "an input's canonical form exists either way");
  if (direct) fuzz::require(*direct == *through_tree, "an input's canonical bytes match", *direct);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto ruleset = fuzz::check_round_trip(
      fuzz::text_of(data, size), tessil_policy::read_policy_ruleset,
      [](const tessil_policy::PolicyRuleset& r) { return tessil_policy::to_json(r); });
  if (!ruleset) return 0;
  auto verified = tessil_policy::PolicyRuleset::verify(*ruleset);
  if (!verified) {
    (void)verified.error().message();
    return 0;
  }
  fuzz::CountingIds ids;
  for (const std::string value : {"0", "-1", "open", ""}) {
    const tessil_policy::PolicyInput input = input_for(*ruleset, value);
    check_input(input);
    for (std::size_t i = 0; i < ruleset->rules.size() && i < 4; ++i) {
      auto decision = tessil_policy::evaluate(*ruleset, input, ruleset->rules[i].action,
                                              fuzz::fixed_now(), ids);
      if (decision) check_decision(*decision);
    }
  }
  return 0;
}
