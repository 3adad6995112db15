// Signed ruleset bytes through the reader and verification: no input may
// crash, a document that reads must read again identically from its own
// output, and its ruleset signed again with a known key must verify.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "tessil_policy/signed_ruleset.hpp"
#include "tessil_policy/verified_ruleset.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto signed_ruleset = fuzz::check_round_trip(
      fuzz::text_of(data, size), tessil_policy::read_signed_policy_ruleset,
      [](const tessil_policy::SignedPolicyRuleset& s) { return s.to_json(); });
  if (!signed_ruleset) return 0;
  const auto& key = fuzz::fixed_key();
  auto verified = tessil_policy::verify_signed_ruleset(*signed_ruleset, key.verifying_key(),
                                                       fuzz::fixed_now(),
                                                       tessil_policy::kRulesetAssociatedData);
  if (!verified) (void)verified.error().message();

  auto valid = tessil_policy::PolicyRuleset::verify(signed_ruleset->payload);
  if (!valid) return 0;
  fuzz::CountingIds ids;
  const std::vector<std::string> context(tessil_policy::kRulesetAssociatedData.begin(),
                                         tessil_policy::kRulesetAssociatedData.end());
  auto signed_again = tessil_policy::sign_ruleset(*valid, key, fuzz::fixed_now(), context, ids);
  if (!signed_again) {
    (void)signed_again.error().message();
    return 0;
  }
  auto reverified = tessil_policy::verify_signed_ruleset(*signed_again, key.verifying_key(),
                                                         fuzz::fixed_now(),
                                                         tessil_policy::kRulesetAssociatedData);
  if (!reverified) fuzz::fail("a signed ruleset verifies", reverified.error().message());
  return 0;
}
