// Bytes of a policy service's ruleset answer through its reader and bundle
// verification: no input may crash.

#include <cstdint>

#include "fuzz_support.hpp"
#include "json/record.hpp"
#include "pellory_bundle/trust_store.hpp"
#include "pellory_bundle/verify_bundle.hpp"
#include "policy_service.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The input is read as one JSON document by the ruleset envelope reader, so text that fails to
  // parse or to fit the envelope stops here.
  auto response =
      json::read_document(fuzz::text_of(data, size), corvanectl::read_ruleset_envelope);
  if (!response) {
    (void)response.error().message();
    return 0;
  }
  pellory_bundle::TrustStore store;
  // The fixed key is trusted under the bundle's own key id, so verification reaches the signature
  // check instead of stopping at an unknown id.
  store.trust_key(response->bundle.key_id, fuzz::fixed_key().verifying_key(),
                  tessil_crypto::KeyStatus::Active);
  auto verified = pellory_bundle::verify_bundle(response->bundle, store, fuzz::fixed_now(),
                                                pellory_contracts::kPolicyBundleAssociatedData);
  // Most inputs fail here; only the error's message is built.
  if (!verified) (void)verified.error().message();
  return 0;
}
