#pragma once
// Signed rulesets: a ruleset in a signed envelope. A ruleset from outside the
// program is evaluated only after its signature verified against a key the
// caller trusts and its content passed validation.

#include <array>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/document.hpp"
#include "json/record.hpp"
#include "tessil_contracts/id_source.hpp"
#include "tessil_contracts/timestamp.hpp"
#include "tessil_crypto/keys.hpp"
#include "tessil_crypto/signed_envelope.hpp"
#include "tessil_error/core_error.hpp"
#include "tessil_policy/ruleset.hpp"
#include "tessil_policy/verified_ruleset.hpp"

namespace tessil_policy {

using SignedPolicyRuleset = tessil_crypto::SignedEnvelope<PolicyRuleset>;

// What a signed ruleset document is for, as signed and as demanded.
inline constexpr std::array<std::string_view, 2> kRulesetAssociatedData = {
    "product:corvane", "purpose:policy-ruleset"};

// Verifies the envelope (format version, associated data, signature, expiry;
// its errors unchanged), then validates the payload; a validation failure is a
// Validation error carrying the ruleset error's message.
[[nodiscard]] std::expected<VerifiedRuleset, tessil_error::CoreError> verify_signed_ruleset(
    const SignedPolicyRuleset& signed_ruleset, const tessil_crypto::VerifyingKey& key,
    tessil_contracts::Timestamp now, std::span<const std::string_view> associated_data);

// Signs a validated ruleset into a new document: a key id and then an envelope
// id from `ids` (the key id does not identify the key), created `now`, no
// expiry, no previous hash.
[[nodiscard]] std::expected<SignedPolicyRuleset, tessil_error::CoreError> sign_ruleset(
    const VerifiedRuleset& ruleset, const tessil_crypto::SigningKey& key,
    tessil_contracts::Timestamp now, std::vector<std::string> associated_data,
    tessil_contracts::IdSource& ids);

// Reads the JSON form of a signed ruleset; faults are the reader's.
[[nodiscard]] json::Result<SignedPolicyRuleset> read_signed_policy_ruleset(json::Element element);

}  // namespace tessil_policy
