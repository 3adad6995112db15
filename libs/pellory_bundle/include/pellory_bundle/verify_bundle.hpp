#pragma once
// Verification of a signed policy bundle against a trust store: the only way
// from a bundle a policy service sent to a ruleset the program evaluates.

#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pellory_bundle/bundle_error.hpp"
#include "pellory_bundle/trust_store.hpp"
#include "pellory_contracts/policy_bundle_body.hpp"
#include "pellory_contracts/signed_policy_bundle.hpp"
#include "tessil_contracts/ids.hpp"
#include "tessil_contracts/timestamp.hpp"
#include "tessil_policy/verified_ruleset.hpp"

namespace pellory_bundle {

// A bundle body that came out of verify_bundle(): its fields, with the ruleset
// validated.
struct VerifiedBundle {
  pellory_contracts::BundleId bundle_id;
  tessil_contracts::TenantId tenant_id;
  std::optional<tessil_contracts::WorkspaceId> workspace_id;
  std::string pack_name;
  tessil_policy::VerifiedRuleset ruleset;
  std::map<std::string, pellory_contracts::RuleMeta> rule_meta;
  std::vector<pellory_contracts::ControlRef> controls;
  std::vector<pellory_contracts::PolicyTest> tests;
  tessil_contracts::Timestamp created_at;
  std::string publisher;
  std::optional<std::string> previous_version;
};

// The bundle's body, once its envelope verified with the key `store` holds
// under the envelope's key id and its ruleset passed validation. Stops at the
// first failure:
//   1. no key under the key id, or a key whose status no longer verifies
//      (revoked, compromised, destroyed): UntrustedKey, before any signature
//      check; no other key of the store is tried;
//   2. the envelope fails verification with that key at `now` for
//      `associated_data` (format version, associated data, signature,
//      expiry): EnvelopeInvalid with the envelope's error text;
//   3. the ruleset fails structural validation: InvalidRuleset.
// The bundle's tests are not run, and neither `rule_meta` keys nor the
// ruleset's product, tenant or workspace are compared with anything.
// `associated_data` is normally pellory_contracts::kPolicyBundleAssociatedData.
[[nodiscard]] std::expected<VerifiedBundle, BundleError> verify_bundle(
    const pellory_contracts::SignedPolicyBundle& envelope, const TrustStore& store,
    tessil_contracts::Timestamp now, std::span<const std::string_view> associated_data);

}  // namespace pellory_bundle
