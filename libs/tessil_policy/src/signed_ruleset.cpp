#include "tessil_policy/signed_ruleset.hpp"

namespace tessil_policy {

std::expected<VerifiedRuleset, tessil_error::CoreError> verify_signed_ruleset(
    const SignedPolicyRuleset& signed_ruleset, const tessil_crypto::VerifyingKey& key,
    tessil_contracts::Timestamp now, std::span<const std::string_view> associated_data) {
  if (auto verified = signed_ruleset.verify(key, now, associated_data); !verified) {
    return std::unexpected(std::move(verified).error());
  }
  auto ruleset = PolicyRuleset::verify(signed_ruleset.payload);
  if (!ruleset) return std::unexpected(tessil_error::CoreError::validation(ruleset.error().message()));
  return std::move(*ruleset);
}

std::expected<SignedPolicyRuleset, tessil_error::CoreError> sign_ruleset(
    const VerifiedRuleset& ruleset, const tessil_crypto::SigningKey& key,
    tessil_contracts::Timestamp now, std::vector<std::string> associated_data,
    tessil_contracts::IdSource& ids) {
  const auto key_id = ids.next<tessil_contracts::KeyId>();
  return SignedPolicyRuleset::sign(ruleset.ruleset(), key_id, key, now, std::nullopt,
                                   std::move(associated_data), std::nullopt, ids);
}

json::Result<SignedPolicyRuleset> read_signed_policy_ruleset(json::Element element) {
  return SignedPolicyRuleset::from_json(element, read_policy_ruleset);
}

}  // namespace tessil_policy
