#pragma once
// Signed policy bundles for tests, as a policy service would publish them:
// a fixed body around the ruleset under test, signed for the bundle purpose.
// Include only from tests that link pellory_contracts.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/writer.hpp"
#include "pellory_contracts/signed_policy_bundle.hpp"
#include "test_support/policy_bundles.hpp"
#include "tessil_contracts/ids.hpp"
#include "tessil_contracts/timestamp.hpp"
#include "tessil_crypto/keys.hpp"
#include "tessil_policy/ruleset.hpp"

namespace test_support {

// A ruleset of product corvane whose one rule allows corvane:flow.start.
inline tessil_policy::PolicyRuleset allow_start_ruleset() {
  return tessil_policy::PolicyRuleset{
      tessil_contracts::PolicyId::parse("0b9d6f3e-2c41-4a57-9e08-7d1f5a3c2b64").value(),
      tessil_contracts::ProductId::create("corvane").value(),
      3,
      {tessil_policy::PolicyRule{
          "start-allowed",
          std::nullopt,
          tessil_policy::PolicyActionId::from_str("corvane:flow.start").value(),
          std::nullopt,
          std::nullopt,
          {},
          {},
          tessil_policy::Decision::Allow}},
      std::nullopt};
}

// The body around `ruleset`, signed by `key` and recorded as signed by the
// key `key_id`, for the policy bundle associated data.
inline pellory_contracts::SignedPolicyBundle signed_policy_bundle(
    const tessil_crypto::SigningKey& key, tessil_contracts::KeyId key_id,
    tessil_policy::PolicyRuleset ruleset,
    std::optional<tessil_contracts::Timestamp> expires_at = std::nullopt,
    std::vector<pellory_contracts::PolicyTest> tests = {}) {
  auto bundle = sign_policy_bundle(key, key_id, std::move(ruleset), expires_at, std::move(tests));
  EXPECT_TRUE(bundle.has_value()) << bundle.error().message();
  return std::move(bundle).value();
}

// The same bundle as the JSON text a policy service serves.
inline std::string signed_policy_bundle_json(
    const tessil_crypto::SigningKey& key, tessil_contracts::KeyId key_id,
    tessil_policy::PolicyRuleset ruleset,
    std::optional<tessil_contracts::Timestamp> expires_at = std::nullopt,
    std::vector<pellory_contracts::PolicyTest> tests = {}) {
  return json::write_compact(
      signed_policy_bundle(key, key_id, std::move(ruleset), expires_at, std::move(tests))
          .to_json());
}

}  // namespace test_support
