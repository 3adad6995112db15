/*
 * Verifies a signed bundle in three steps, any of which can end it: signer lookup and status,
 * envelope verification, ruleset validation. The result copies the body's fields around the
 * validated ruleset.
 */
#include "pellory_bundle/verify_bundle.hpp"

#include <utility>

namespace pellory_bundle {

std::expected<VerifiedBundle, BundleError> verify_bundle(
    const pellory_contracts::SignedPolicyBundle& envelope, const TrustStore& store,
    tessil_contracts::Timestamp now, std::span<const std::string_view> associated_data) {
  const TrustStore::Entry* signer = store.find(envelope.key_id);
  // A missing key and a non-verifying status give the same error kind.
  if (signer == nullptr || !is_verifying_status(signer->status)) {
    return std::unexpected(BundleError::untrusted_key());
  }
  if (auto verified = envelope.verify(signer->key, now, associated_data); !verified) {
    return std::unexpected(BundleError::envelope_invalid(verified.error().message()));
  }
  const pellory_contracts::PolicyBundleBody& body = envelope.payload;
  // The payload is read only after the envelope verified. The envelope keeps its unvalidated
  // ruleset; the result gets the validated one.
  auto ruleset = tessil_policy::PolicyRuleset::verify(body.ruleset);
  if (!ruleset) return std::unexpected(BundleError::invalid_ruleset(std::move(ruleset).error()));
  return VerifiedBundle{body.bundle_id,      body.tenant_id, body.workspace_id,    body.pack_name,
                        std::move(*ruleset), body.rule_meta, body.controls,        body.tests,
                        body.created_at,     body.publisher, body.previous_version};
}

}  // namespace pellory_bundle
