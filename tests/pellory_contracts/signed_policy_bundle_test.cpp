/*
 * Tests the SignedPolicyBundle envelope: its fixed associated data, reading a signed bundle back
 * from compact or pretty JSON and verifying it, and refusing an envelope whose payload is not a
 * bundle body or which has no signature.
 */
#include "pellory_contracts/signed_policy_bundle.hpp"

#include <gtest/gtest.h>

#include <string>

#include "json/document.hpp"
#include "json/writer.hpp"
#include "tessil_policy/signed_ruleset.hpp"
#include "test_support/fixed_ids.hpp"
#include "test_support/policy_bundle_fixtures.hpp"
#include "test_support/test_keys.hpp"

namespace pellory_contracts {
namespace {

using tessil_contracts::KeyId;
using tessil_contracts::Timestamp;

// Key id put on every envelope signed here.
const KeyId kKeyId = KeyId::parse("a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d").value();
// Signing time, and also the time verify() is checked at.
const Timestamp kNow = Timestamp::from_str("2026-05-01T10:00:00Z").value();

json::Result<SignedPolicyBundle> read_bundle(const std::string& text) {
  return json::read_document(text, read_signed_policy_bundle);
}

// The associated data every bundle is signed and verified with, in this order.
TEST(SignedPolicyBundleTest, NamesTheBundlePurpose) {
  EXPECT_EQ(kPolicyBundleAssociatedData[0], "product:corvane");
  EXPECT_EQ(kPolicyBundleAssociatedData[1], "purpose:policy-bundle");
}

TEST(SignedPolicyBundleTest, ReadsBackWhatWasSignedInEitherLayout) {
  const tessil_crypto::SigningKey key = test_support::signing_key(test_support::kRfc8032Test1Seed);
  const SignedPolicyBundle bundle =
      test_support::signed_policy_bundle(key, kKeyId, test_support::allow_start_ruleset());
  EXPECT_EQ(bundle.key_id, kKeyId);
  EXPECT_EQ(bundle.associated_data,
            (std::vector<std::string>{"product:corvane", "purpose:policy-bundle"}));

  // Both layouts must read back to the same payload and envelope id, and the signature must still
  // verify, so whitespace is not part of what is signed.
  for (const std::string& text :
       {json::write_compact(bundle.to_json()), json::write_pretty(bundle.to_json())}) {
    auto read = read_bundle(text);
    ASSERT_TRUE(read.has_value()) << read.error().message();
    EXPECT_EQ(read->payload, bundle.payload);
    EXPECT_EQ(read->envelope_id, bundle.envelope_id);
    auto verified = read->verify(key.verifying_key(), kNow, kPolicyBundleAssociatedData);
    EXPECT_TRUE(verified.has_value()) << verified.error().message();
  }
}

TEST(SignedPolicyBundleTest, RefusesAnEnvelopeWhosePayloadIsNoBundleBody) {
  // A signed ruleset: the payload is a ruleset, not a bundle body.
  const tessil_crypto::SigningKey key = test_support::signing_key(test_support::kRfc8032Test1Seed);
  test_support::CountingIdSource ids;
  // Signed with the ruleset purpose, so the envelope is well formed apart from its payload.
  auto ruleset = tessil_policy::SignedPolicyRuleset::sign(
      test_support::allow_start_ruleset(), kKeyId, key, kNow, std::nullopt,
      {"product:corvane", "purpose:policy-ruleset"}, std::nullopt, ids);
  ASSERT_TRUE(ruleset.has_value()) << ruleset.error().message();
  const std::string text = json::write_pretty(ruleset->to_json());

  auto read = read_bundle(text);
  ASSERT_FALSE(read.has_value());
  // Reading fails on the payload itself, at the position in the pretty text where the bundle
  // fields were expected.
  EXPECT_EQ(read.error().message(), "missing field `bundle_id` at line 10 column 14");
}

TEST(SignedPolicyBundleTest, RefusesABundleWithoutSignature) {
  const tessil_crypto::SigningKey key = test_support::signing_key(test_support::kRfc8032Test1Seed);
  json::Value envelope =
      test_support::signed_policy_bundle(key, kKeyId, test_support::allow_start_ruleset())
          .to_json();
  auto& members = envelope.as_object().members();
  // The signature is the last member written, so pop_back removes it and nothing else.
  ASSERT_EQ(members.back().first, "signature");
  members.pop_back();

  auto read = read_bundle(json::write_compact(envelope));
  ASSERT_FALSE(read.has_value());
  // A missing envelope field is reported at the start of the document.
  EXPECT_EQ(read.error().message(), "missing field `signature` at line 1 column 1");
}

}  // namespace
}  // namespace pellory_contracts
