#pragma once
// Signed policy bundles as a policy service would publish them: a fixed body
// around a given ruleset, signed for the bundle purpose. Free of GoogleTest, so
// a program can serve them as well as a test can check them.
// Include only from targets that link pellory_contracts.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pellory_contracts/policy_bundle_body.hpp"
#include "pellory_contracts/signed_policy_bundle.hpp"
#include "test_support/fixed_ids.hpp"
#include "tessil_contracts/ids.hpp"
#include "tessil_contracts/timestamp.hpp"
#include "tessil_crypto/keys.hpp"
#include "tessil_error/core_error.hpp"
#include "tessil_policy/ruleset.hpp"

namespace test_support {

// When the fixed bundles were made; they are valid from then on.
inline constexpr std::string_view kPolicyBundleCreatedAt = "2026-05-01T09:00:00Z";

// The pack the fixed bundles belong to.
inline constexpr std::string_view kPolicyBundlePackName = "corvane-baseline";

// A bundle body carrying `ruleset` and its `tests`, with fixed ids, one
// control and no rule metadata.
inline pellory_contracts::PolicyBundleBody policy_bundle_body(
    tessil_policy::PolicyRuleset ruleset, std::vector<pellory_contracts::PolicyTest> tests = {}) {
  return pellory_contracts::PolicyBundleBody{
      pellory_contracts::BundleId::parse("3c8e9a41-7d25-4f60-b1e3-94a7c2d05f18").value(),
      tessil_contracts::TenantId::parse("6b4cb242-4a23-4596-a217-beaddbc496cb").value(),
      std::nullopt,
      std::string(kPolicyBundlePackName),
      std::move(ruleset),
      {},
      {{"AC-1", pellory_contracts::ControlCategory::Access, "Workflow starts are authorised"}},
      std::move(tests),
      tessil_contracts::Timestamp::from_str(kPolicyBundleCreatedAt).value(),
      "pellory-test",
      std::nullopt};
}

// The body around `ruleset`, signed by `key` at kPolicyBundleCreatedAt and
// recorded as signed by the key `key_id`, for the policy bundle associated
// data. Fails only where signing itself fails.
[[nodiscard]] inline std::expected<pellory_contracts::SignedPolicyBundle, tessil_error::CoreError>
sign_policy_bundle(const tessil_crypto::SigningKey& key, tessil_contracts::KeyId key_id,
                   tessil_policy::PolicyRuleset ruleset,
                   std::optional<tessil_contracts::Timestamp> expires_at = std::nullopt,
                   std::vector<pellory_contracts::PolicyTest> tests = {}) {
  const auto& purpose = pellory_contracts::kPolicyBundleAssociatedData;
  CountingIdSource ids;
  return pellory_contracts::SignedPolicyBundle::sign(
      policy_bundle_body(std::move(ruleset), std::move(tests)), key_id, key,
      tessil_contracts::Timestamp::from_str(kPolicyBundleCreatedAt).value(), expires_at,
      std::vector<std::string>(purpose.begin(), purpose.end()), std::nullopt, ids);
}

}  // namespace test_support
