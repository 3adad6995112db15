// Envelope bytes through the template bundle, signed-ruleset and policy bundle
// readers and their verification: malformed or tampered documents must be refused cleanly.

#include <cstdint>
#include <string>

#include "corvane_bundle/bundle.hpp"
#include "json/document.hpp"
#include "pellory_bundle/verify_bundle.hpp"
#include "tessil_policy/signed_ruleset.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto document = json::Document::parse(std::string(reinterpret_cast<const char*>(data), size));
  if (!document) return 0;
  static const tessil_crypto::SigningKey key =
      tessil_crypto::SigningKey::from_bytes(std::array<std::uint8_t, 32>{7});
  const auto now = tessil_contracts::Timestamp::from_unix(1800000000, 0);
  if (auto bundle = corvane_bundle::read_template_bundle(document->root())) {
    (void)corvane_bundle::open(std::move(*bundle), key.verifying_key(), now);
  }
  if (auto ruleset = tessil_policy::read_signed_policy_ruleset(document->root())) {
    constexpr std::string_view kContext[] = {"product:corvane", "purpose:policy-ruleset"};
    (void)tessil_policy::verify_signed_ruleset(*ruleset, key.verifying_key(), now, kContext);
  }
  if (auto policy_bundle = pellory_contracts::read_signed_policy_bundle(document->root())) {
    // Trusted under the bundle's own key id, so that the signature is checked.
    pellory_bundle::TrustStore store;
    store.trust_key(policy_bundle->key_id, key.verifying_key(), tessil_crypto::KeyStatus::Active);
    (void)pellory_bundle::verify_bundle(*policy_bundle, store, now,
                                        pellory_contracts::kPolicyBundleAssociatedData);
  }
  return 0;
}
