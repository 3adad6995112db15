// Signed policy bundle bytes through the reader and bundle verification: no
// input may crash, a bundle that reads must read again identically from its
// own output, body included, and its body signed again with a trusted key
// must verify unless its ruleset is invalid.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "pellory_bundle/trust_store.hpp"
#include "pellory_bundle/verify_bundle.hpp"
#include "pellory_contracts/policy_bundle_body.hpp"
#include "pellory_contracts/signed_policy_bundle.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto bundle = fuzz::check_round_trip(
      fuzz::text_of(data, size), pellory_contracts::read_signed_policy_bundle,
      [](const pellory_contracts::SignedPolicyBundle& b) { return b.to_json(); });
  if (!bundle) return 0;
  // Trusted under the bundle's own key id, so that the signature is checked.
  pellory_bundle::TrustStore store;
  store.trust_key(bundle->key_id, fuzz::fixed_key().verifying_key(),
                  tessil_crypto::KeyStatus::Active);
  auto verified = pellory_bundle::verify_bundle(*bundle, store, fuzz::fixed_now(),
                                                pellory_contracts::kPolicyBundleAssociatedData);
  if (!verified) (void)verified.error().message();

  fuzz::CountingIds ids;
  const std::vector<std::string> context(pellory_contracts::kPolicyBundleAssociatedData.begin(),
                                         pellory_contracts::kPolicyBundleAssociatedData.end());
  auto signed_again = pellory_contracts::SignedPolicyBundle::sign(
      bundle->payload, bundle->key_id, fuzz::fixed_key(), fuzz::fixed_now(), std::nullopt, context,
      std::nullopt, ids);
  if (!signed_again) {
    (void)signed_again.error().message();
    return 0;
  }
  auto reverified = pellory_bundle::verify_bundle(*signed_again, store, fuzz::fixed_now(),
                                                  pellory_contracts::kPolicyBundleAssociatedData);
  if (!reverified && reverified.error().kind() != pellory_bundle::BundleErrorKind::InvalidRuleset) {
    fuzz::fail("a bundle signed by a trusted key verifies", reverified.error().message());
  }
  return 0;
}
