#pragma once
// Signed policy bundles: a policy bundle body in a signed envelope, as a policy
// service publishes it. Its purpose is named by two associated-data texts, so
// a bundle never verifies as a signed ruleset, nor a signed ruleset as a
// bundle.

#include <array>
#include <string_view>

#include "json/document.hpp"
#include "json/record.hpp"
#include "pellory_contracts/policy_bundle_body.hpp"
#include "tessil_crypto/signed_envelope.hpp"

namespace pellory_contracts {

using SignedPolicyBundle = tessil_crypto::SignedEnvelope<PolicyBundleBody>;

// The associated data of every policy bundle, in this order.
inline constexpr std::array<std::string_view, 2> kPolicyBundleAssociatedData = {
    "product:corvane", "purpose:policy-bundle"};

// Reads the JSON form of a signed bundle, the payload read as a bundle body.
// Faults are the JSON reader's, positioned in the input.
[[nodiscard]] json::Result<SignedPolicyBundle> read_signed_policy_bundle(json::Element element);

}  // namespace pellory_contracts
