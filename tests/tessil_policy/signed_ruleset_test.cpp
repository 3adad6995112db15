/*
 * Tests signing policy rulesets into envelopes, verifying those envelopes and reading them back
 * from JSON. Verification checks the format version, then the associated data, then the signature.
 * Expiry and ruleset content are checked only after the signature passes. Helpers build one sound
 * two-rule ruleset and sign it with a fresh counting id source. Another helper reduces a
 * verification result to "verified" or the error message, so table rows compare a single string.
 * The last tests flip every bit of the canonical text, or reformat it. Each readable change must
 * either keep the canonical meaning and verify, or fail at the check expected_refusal predicts.
 */
#include "tessil_policy/signed_ruleset.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/document.hpp"
#include "json/writer.hpp"
#include "policy_fixtures.hpp"
#include "tessil_crypto/canonical.hpp"
#include "tessil_crypto/hex.hpp"
#include "tessil_policy/verified_ruleset.hpp"
#include "test_support/fixed_ids.hpp"
#include "test_support/tamper_matrix.hpp"
#include "test_support/test_keys.hpp"

namespace tessil_policy {
namespace {

using policy_fixtures::at;
using policy_fixtures::rule;
using policy_fixtures::ruleset;
using tessil_contracts::KeyId;
using tessil_contracts::Timestamp;
using tessil_crypto::SigningKey;

// The two seeds give distinct keys, so signing with one and verifying with the other must fail at
// the signature check.
constexpr std::string_view kSignerSeed = test_support::kRfc8032Test1Seed;
constexpr std::string_view kOtherSeed = test_support::kRfc8032Test2Seed;

// Holds the same two entries as kRulesetTexts: signing takes owned strings and verification takes
// views. The comparison is in order and in full, so swapped or missing entries are refused.
constexpr std::array<std::string_view, 2> kRulesetContext = {"product:corvane",
                                                             "purpose:policy-ruleset"};
const std::vector<std::string> kRulesetTexts = {"product:corvane", "purpose:policy-ruleset"};
// Serves as both the signing time and the default verification instant, so created_at can be
// compared exactly.
const Timestamp kNow = at("2026-05-01T10:00:00Z");

// Messages are compared verbatim, so any change to their wording must be made here too.
const std::string kAssociatedDataError =
    "validation failed: envelope associated data does not match the expected context";
const std::string kZeroTtlError =
    "validation failed: ruleset sets decision_ttl_seconds to 0, so every decision would expire "
    "the moment it was issued — omit the field to mean \"no expiry\"";

// The decision TTL of 300 is nonzero, which keeps this ruleset valid; ruleset({}, 0) later in the
// file is the invalid counterpart.
PolicyRuleset sound_ruleset() {
  return ruleset({rule("start-allowed", "corvane:flow.start", Decision::Allow),
                  rule("approve-needs-review", "corvane:flow.approve", Decision::RequireApproval)},
                 300);
}

// Turns a validation failure into a test failure that shows the validator's message.
VerifiedRuleset verified(PolicyRuleset ruleset) {
  auto result = PolicyRuleset::verify(std::move(ruleset));
  EXPECT_TRUE(result.has_value()) << result.error().message();
  return std::move(result).value();
}

// A new CountingIdSource per call means every envelope from signed_by draws the same ids. The
// associated data defaults to the expected context, and rows override it to build envelopes that
// must be refused.
SignedPolicyRuleset signed_by(const SigningKey& key,
                              std::vector<std::string> associated_data = kRulesetTexts) {
  test_support::CountingIdSource ids;
  auto result =
      sign_ruleset(verified(sound_ruleset()), key, kNow, std::move(associated_data), ids);
  EXPECT_TRUE(result.has_value()) << result.error().message();
  return std::move(result).value();
}

// Collapses success to "verified" and failure to its message, so one string comparison covers both
// outcomes.
std::string verify_error(const SignedPolicyRuleset& signed_ruleset,
                         const tessil_crypto::VerifyingKey& key, Timestamp now = kNow) {
  auto result = verify_signed_ruleset(signed_ruleset, key, now, kRulesetContext);
  return result ? "verified" : result.error().message();
}

// A fresh envelope has format version 1, records the signing time, and has no expiry and no
// previous hash. Verifying it gives back the ruleset that was signed.
TEST(SignedRulesetTest, VerifiesAgainstTheSignersKey) {
  const SigningKey signer = test_support::signing_key(kSignerSeed);
  const SignedPolicyRuleset signed_ruleset = signed_by(signer);

  EXPECT_EQ(signed_ruleset.format_version, 1);
  EXPECT_EQ(signed_ruleset.created_at, kNow);
  EXPECT_EQ(signed_ruleset.expires_at, std::nullopt);
  EXPECT_EQ(signed_ruleset.previous_hash, std::nullopt);
  EXPECT_EQ(signed_ruleset.associated_data, kRulesetTexts);

  auto result =
      verify_signed_ruleset(signed_ruleset, signer.verifying_key(), kNow, kRulesetContext);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(result->ruleset(), sound_ruleset());

  // Without an expiry it stays valid for ever.
  EXPECT_EQ(verify_error(signed_ruleset, signer.verifying_key(), Timestamp::max()), "verified");
}

// version_two is altered after signing, yet its error names the version, so the version is checked
// before the signature. An expired envelope checked with the wrong key reports a signature
// failure, so the signature is checked before expiry. The last row shows an envelope still
// verifies at exactly its expires_at.
TEST(SignedRulesetTest, ReportsEnvelopeFailuresUnchanged) {
  const SigningKey signer = test_support::signing_key(kSignerSeed);
  const SigningKey other = test_support::signing_key(kOtherSeed);

  SignedPolicyRuleset version_two = signed_by(signer);
  version_two.format_version = 2;

  // Shared by every signed_until call so each envelope gets fresh ids; the first id drawn per call
  // becomes the key id argument.
  test_support::CountingIdSource ids;
  const auto signed_until = [&](Timestamp expires_at) {
    auto result = SignedPolicyRuleset::sign(sound_ruleset(), ids.next<KeyId>(), signer, kNow,
                                            expires_at, kRulesetTexts, std::nullopt, ids);
    EXPECT_TRUE(result.has_value()) << result.error().message();
    return std::move(result).value();
  };
  // One second before kNow, so envelopes signed until this instant have already expired at kNow.
  const Timestamp expiry = at("2026-05-01T09:59:59Z");

  const struct {
    const char* label;
    SignedPolicyRuleset signed_ruleset;
    const SigningKey& verifier;
    Timestamp now;
    std::string expected;
  } cases[] = {
      {"format version 2", version_two, signer, kNow,
       "unsupported contract version: 2 (supported 1..=1)"},
      {"signed as a policy bundle", signed_by(signer, {"product:corvane", "purpose:policy-bundle"}),
       signer, kNow, kAssociatedDataError},
      {"the ruleset pair in the other order",
       signed_by(signer, {"purpose:policy-ruleset", "product:corvane"}), signer, kNow,
       kAssociatedDataError},
      {"only the product entry", signed_by(signer, {"product:corvane"}), signer, kNow,
       kAssociatedDataError},
      {"signed by another key", signed_by(other), signer, kNow, "signature verification failed"},
      {"expired", signed_until(expiry), signer, kNow, "envelope expired at 2026-05-01T09:59:59Z"},
      {"expired and checked with another key", signed_until(expiry), other, kNow,
       "signature verification failed"},
      {"at its expiry instant", signed_until(expiry), signer, expiry, "verified"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(verify_error(c.signed_ruleset, c.verifier.verifying_key(), c.now), c.expected);
  }
}

TEST(SignedRulesetTest, RefusesAnInvalidRulesetFromATrustedSigner) {
  const SigningKey signer = test_support::signing_key(kSignerSeed);
  // sign_ruleset takes only validated rulesets, so the envelope is made by hand.
  test_support::CountingIdSource ids;
  auto zero_ttl = SignedPolicyRuleset::sign(ruleset({}, 0), ids.next<KeyId>(), signer, kNow,
                                            std::nullopt, kRulesetTexts, std::nullopt, ids);
  ASSERT_TRUE(zero_ttl.has_value()) << zero_ttl.error().message();

  // With the right key the signature passes, and only then does the content check refuse the zero
  // TTL.
  EXPECT_EQ(verify_error(*zero_ttl, signer.verifying_key()), kZeroTtlError);
  // The signature is checked before the content.
  EXPECT_EQ(verify_error(*zero_ttl, test_support::signing_key(kOtherSeed).verifying_key()),
            "signature verification failed");
}

// create validates the rules it is given: on success it holds a ruleset with exactly those fields,
// and on a duplicate rule_id it returns the error instead.
TEST(VerifiedRulesetTest, CreateValidates) {
  const auto ruleset_id = tessil_contracts::PolicyId::parse(policy_fixtures::kRulesetId).value();
  const auto corvane = policy_fixtures::product("corvane");

  auto created = VerifiedRuleset::create(
      ruleset_id, corvane, 3, {rule("start-allowed", "corvane:flow.start", Decision::Allow)});
  ASSERT_TRUE(created.has_value()) << created.error().message();
  EXPECT_EQ(created->ruleset(),
            (PolicyRuleset{ruleset_id,
                           corvane,
                           3,
                           {rule("start-allowed", "corvane:flow.start", Decision::Allow)},
                           std::nullopt}));

  auto duplicate = VerifiedRuleset::create(ruleset_id, corvane, 3,
                                           {rule("a", "corvane:flow.start", Decision::Allow),
                                            rule("a", "corvane:flow.approve", Decision::Deny)});
  ASSERT_FALSE(duplicate.has_value());
  EXPECT_EQ(duplicate.error().message(),
            "duplicate rule_id \"a\" — rule ids must be unique within a ruleset");
}

// Besides the message, the error carries a kind, so callers can branch on ZeroDecisionTtl.
TEST(VerifiedRulesetTest, PolicyRulesetVerifyValidates) {
  auto sound = PolicyRuleset::verify(sound_ruleset());
  ASSERT_TRUE(sound.has_value()) << sound.error().message();
  EXPECT_EQ(sound->ruleset(), sound_ruleset());

  auto zero_ttl = PolicyRuleset::verify(ruleset({}, 0));
  ASSERT_FALSE(zero_ttl.has_value());
  EXPECT_EQ(zero_ttl.error().kind(), PolicyRulesetErrorKind::ZeroDecisionTtl);
}

// Both signings share one source, and each takes two ids, key id first and envelope id second. The
// second signing therefore continues at ids 3 and 4.
TEST(SignedRulesetTest, EachSigningTakesAKeyIdAndThenAnEnvelopeIdFromTheSource) {
  const SigningKey signer = test_support::signing_key(kSignerSeed);
  const VerifiedRuleset ruleset = verified(sound_ruleset());
  test_support::CountingIdSource ids;
  auto first = sign_ruleset(ruleset, signer, kNow, kRulesetTexts, ids);
  auto second = sign_ruleset(ruleset, signer, kNow, kRulesetTexts, ids);
  ASSERT_TRUE(first.has_value()) << first.error().message();
  ASSERT_TRUE(second.has_value()) << second.error().message();

  EXPECT_EQ(first->key_id.to_string(), "00000000-0000-4000-8000-000000000001");
  EXPECT_EQ(first->envelope_id.to_string(), "00000000-0000-4000-8000-000000000002");
  EXPECT_EQ(second->key_id.to_string(), "00000000-0000-4000-8000-000000000003");
  EXPECT_EQ(second->envelope_id.to_string(), "00000000-0000-4000-8000-000000000004");
  EXPECT_EQ(verify_error(*first, signer.verifying_key()), "verified");
  EXPECT_EQ(verify_error(*second, signer.verifying_key()), "verified");
}

// Verification does not depend on the pretty-printed layout, and every compared field reads back
// equal to what was written.
TEST(SignedRulesetTest, StillVerifiesAfterAJsonRoundTrip) {
  const SigningKey signer = test_support::signing_key(kSignerSeed);
  const SignedPolicyRuleset original = signed_by(signer);
  const std::string text = json::write_pretty(original.to_json());

  auto document = json::Document::parse(text);
  ASSERT_TRUE(document.has_value()) << document.error().message();
  auto read = read_signed_policy_ruleset(document->root());
  ASSERT_TRUE(read.has_value()) << read.error().message();

  EXPECT_EQ(read->envelope_id, original.envelope_id);
  EXPECT_EQ(read->key_id, original.key_id);
  EXPECT_EQ(read->payload, original.payload);
  EXPECT_EQ(read->signature, original.signature);
  EXPECT_EQ(verify_error(*read, signer.verifying_key()), "verified");
}

// Replaces 7 characters, the length of "allow" with its quotes, at the first place that text
// appears. The document still reads, but the signature no longer matches.
TEST(SignedRulesetTest, ReadRulesetWithAChangedEffectFailsVerification) {
  const SigningKey signer = test_support::signing_key(kSignerSeed);
  std::string text = json::write_pretty(signed_by(signer).to_json());
  const auto allow = text.find("\"allow\"");
  ASSERT_NE(allow, std::string::npos) << text;
  text.replace(allow, 7, "\"deny\"");

  auto document = json::Document::parse(text);
  ASSERT_TRUE(document.has_value()) << document.error().message();
  auto read = read_signed_policy_ruleset(document->root());
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(verify_error(*read, signer.verifying_key()), "signature verification failed");
}

TEST(SignedRulesetTest, ReadingAnUnsignedRulesetFails) {
  const std::string unsigned_text = json::write_pretty(to_json(sound_ruleset()));
  auto document = json::Document::parse(unsigned_text);
  ASSERT_TRUE(document.has_value()) << document.error().message();
  auto read = read_signed_policy_ruleset(document->root());
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message(), "missing field `format_version` at line 1 column 1");
}

// A canonicalization failure is recorded as a test failure without aborting, so callers still get
// a string to compare.
std::string canonical_text(const SignedPolicyRuleset& signed_ruleset) {
  auto canonical = tessil_crypto::to_canonical_json(signed_ruleset.to_json());
  EXPECT_TRUE(canonical.has_value()) << canonical.error().message();
  return canonical.value_or("");
}

// Parses the text and hands the document to the envelope reader, giving one Result for the caller
// to test.
json::Result<SignedPolicyRuleset> parse_signed(std::string text) {
  return json::read_document(std::move(text), read_signed_policy_ruleset);
}

// The first check a changed document that still reads must fail: its format
// version, then its associated data, then the signature over everything else.
std::string expected_refusal(const SignedPolicyRuleset& changed) {
  // Any version other than 1 is reported with the number the document carries.
  if (changed.format_version != 1) {
    return "unsupported contract version: " + std::to_string(changed.format_version) +
           " (supported 1..=1)";
  }
  // Compared as a whole vector, so order, count and each entry's text all matter.
  if (changed.associated_data != kRulesetTexts) return kAssociatedDataError;
  return "signature verification failed";
}

// Every bit of every key and value of a document as `policy sign` makes it,
// flipped one at a time.
TEST(SignedRulesetTest, EverySingleBitChangeIsRefusedByItsCheckOrMeansTheSameDocument) {
  const SigningKey signer = test_support::signing_key(kSignerSeed);
  const std::string canonical = canonical_text(signed_by(signer));
  test_support::TamperTally tally;
  std::size_t version_refusals = 0;
  std::size_t context_refusals = 0;
  const std::size_t flips =
      test_support::for_each_bit_flip(canonical, [&](const test_support::BitFlip& flip) {
        // Flips that no longer read as an envelope are tallied as unreadable and skipped.
        auto read = parse_signed(flip.text);
        if (!tally.readable(read, flip)) return;
        const auto outcome =
            verify_signed_ruleset(*read, signer.verifying_key(), kNow, kRulesetContext);
        // Re-encoding to canonical form decides the meaning: an equal text means the flip changed
        // only its spelling, so it must still verify.
        if (canonical_text(*read) == canonical) {
          ++tally.same_meaning;
          EXPECT_TRUE(outcome.has_value()) << flip.label() << ": " << outcome.error().message();
          return;
        }
        ++tally.refused;
        // A fatal assertion inside the lambda ends only this flip's callback, so the remaining
        // flips still run.
        ASSERT_FALSE(outcome.has_value()) << flip.label();
        const std::string expected = expected_refusal(*read);
        EXPECT_EQ(outcome.error().message(), expected) << flip.label();
        // Counting which check refused lets the fixed totals below pin how many flips land on the
        // version and on the associated data.
        version_refusals += expected.starts_with("unsupported") ? 1 : 0;
        context_refusals += expected == kAssociatedDataError ? 1 : 0;
      });
  // Same meaning: hex digits and the RFC 3339 "T" and "Z" in the other case,
  // and renamed keys of members holding their defaults.
  EXPECT_EQ(flips, 4472u);
  // The three tallies must account for every flip.
  EXPECT_EQ(tally.total(), flips);
  EXPECT_EQ(tally.unreadable, 2719u);
  EXPECT_EQ(tally.same_meaning, 54u);
  EXPECT_EQ(tally.refused, 1699u);
  EXPECT_EQ(version_refusals, 4u);
  EXPECT_EQ(context_refusals, 360u);
}

// Four alternative layouts of the canonical text each differ from it, read back to the same
// canonical text and verify. This shows verification does not depend on the layout of the text.
TEST(SignedRulesetTest, ReformattedDocumentStillVerifies) {
  const SigningKey signer = test_support::signing_key(kSignerSeed);
  const std::string canonical = canonical_text(signed_by(signer));
  const auto forms = test_support::reformattings(canonical);
  ASSERT_EQ(forms.size(), 4u);
  for (const auto& [label, text] : forms) {
    SCOPED_TRACE(label);
    ASSERT_NE(text, canonical);
    auto read = parse_signed(text);
    ASSERT_TRUE(read.has_value()) << read.error().message();
    EXPECT_EQ(canonical_text(*read), canonical);
    EXPECT_EQ(verify_error(*read, signer.verifying_key()), "verified");
  }
}

}  // namespace
}  // namespace tessil_policy
