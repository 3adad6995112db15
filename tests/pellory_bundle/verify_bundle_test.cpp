/*
 * Tests verify_bundle, which takes a signed policy bundle envelope, a TrustStore, the current time
 * and the expected associated data, and returns either the verified body or a refusal with a kind
 * and a message. The fixture signs bundles with a fixed test key under kSignerId and builds stores
 * that trust that key with a chosen status. outcome() reduces a result to "verified" or the
 * refusal message, so cases compare strings. The tests pin the order of checks: key lookup and key
 * status first, then the envelope's format version, associated data, signature and expiry, and
 * only after those the ruleset's own structure. A tamper test flips each bit of a canonical
 * bundle. It requires every change to be refused by the first check it breaks, unless the change
 * canonicalises back to the same text.
 */
#include "pellory_bundle/verify_bundle.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json/document.hpp"
#include "json/record.hpp"
#include "tessil_crypto/canonical.hpp"
#include "tessil_crypto/hash.hpp"
#include "test_support/fixed_ids.hpp"
#include "test_support/policy_bundle_fixtures.hpp"
#include "test_support/tamper_matrix.hpp"
#include "test_support/test_keys.hpp"

namespace pellory_bundle {
namespace {

using pellory_contracts::kPolicyBundleAssociatedData;
using pellory_contracts::PolicyBundleBody;
using pellory_contracts::SignedPolicyBundle;
using tessil_contracts::KeyId;
using tessil_contracts::Timestamp;
using tessil_crypto::KeyStatus;
using tessil_crypto::SigningKey;

// The envelope's key id; stores built by store_with_signer trust the signer's key under exactly
// this id.
const KeyId kSignerId = KeyId::parse("a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d").value();
// A second id, used to store a key where verification must not look.
const KeyId kOtherId = KeyId::parse("f0e1d2c3-b4a5-4968-8776-655443322110").value();
// The default verification time; bundles are also signed at this instant, and the expiry cases are
// placed relative to it.
const Timestamp kNow = Timestamp::from_str("2026-05-01T10:00:00Z").value();

// One message covers both a key id the store lacks and a stored key whose status no longer
// verifies, so the message alone does not tell these cases apart.
const std::string kUntrusted =
    "bundle is signed by an untrusted key, or a key whose status no longer verifies";

// Fixture holding the two test keys; every bundle it signs uses signer_ and kSignerId.
class VerifyBundleTest : public ::testing::Test {
 protected:
  // Built from a fixed seed, so every run signs with the same key.
  const SigningKey signer_ = test_support::signing_key(test_support::kRfc8032Test1Seed);
  // Envelope ids only; which ones does not matter to verification.
  mutable test_support::CountingIdSource ids_;
  // Never signs anything here; it is stored under the signer's id to make the signature check
  // fail.
  const SigningKey other_ = test_support::signing_key(test_support::kRfc8032Test2Seed);

  // A store holding the signer's key under the envelope's key id.
  TrustStore store_with_signer(KeyStatus status = KeyStatus::Active) const {
    // Starts empty; an empty store refuses every bundle as untrusted, as a test below shows.
    TrustStore store;
    // The status decides the outcome before the signature does: Active, Rotating and Deprecated
    // verify, while Revoked, Compromised and Destroyed are refused.
    store.trust_key(kSignerId, signer_.verifying_key(), status);
    return store;
  }

  // The fixture bundle with the allow-start ruleset; passing expires_at sets the envelope's
  // expiry, otherwise it has none.
  SignedPolicyBundle bundle(std::optional<Timestamp> expires_at = std::nullopt) const {
    return test_support::signed_policy_bundle(signer_, kSignerId,
                                              test_support::allow_start_ruleset(), expires_at);
  }

  // `body` signed by the signer for `associated_data`, without expiry.
  SignedPolicyBundle signed_body(PolicyBundleBody body,
                                 std::vector<std::string> associated_data = {
                                     std::string(kPolicyBundleAssociatedData[0]),
                                     std::string(kPolicyBundleAssociatedData[1])}) const {
    // Signed at kNow with no expiry, and with nothing in the slot that full_bundle fills with a
    // hash; ids_ supplies the envelope id.
    auto envelope =
        SignedPolicyBundle::sign(std::move(body), kSignerId, signer_, kNow, std::nullopt,
                                 std::move(associated_data), std::nullopt, ids_);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void.
    EXPECT_TRUE(envelope.has_value()) << envelope.error().message();
    return std::move(envelope).value();
  }

  // The message of the refusal, or "verified".
  static std::string outcome(const SignedPolicyBundle& envelope, const TrustStore& store,
                             Timestamp now = kNow) {
    // Always checked against the bundle associated data, so a case changes the outcome only
    // through the envelope, the store or the time.
    auto verified = verify_bundle(envelope, store, now, kPolicyBundleAssociatedData);
    return verified ? "verified" : verified.error().message();
  }
};

// Sets the optional fields too, so a body that dropped or defaulted any of them on the way through
// would not compare equal.
TEST_F(VerifyBundleTest, HandsOverTheBodyWithItsRulesetVerified) {
  PolicyBundleBody body = test_support::policy_bundle_body(test_support::allow_start_ruleset());
  body.workspace_id =
      tessil_contracts::WorkspaceId::parse("92276658-1e27-41c0-8a6a-63ec24ede6a4").value();
  body.rule_meta = {{"start-allowed", {"AC-1", "starts are open", ""}}};
  body.previous_version = "2026.04";
  // The body is signed exactly as built, so every field compared below went through both signing
  // and verification.
  auto verified =
      verify_bundle(signed_body(body), store_with_signer(), kNow, kPolicyBundleAssociatedData);
  ASSERT_TRUE(verified.has_value()) << verified.error().message();
  EXPECT_EQ(verified->bundle_id, body.bundle_id);
  EXPECT_EQ(verified->tenant_id, body.tenant_id);
  EXPECT_EQ(verified->workspace_id, body.workspace_id);
  EXPECT_EQ(verified->pack_name, body.pack_name);
  // The verified ruleset is wrapped; ruleset() yields the plain ruleset for comparison with the
  // body's.
  EXPECT_EQ(verified->ruleset.ruleset(), body.ruleset);
  EXPECT_EQ(verified->rule_meta, body.rule_meta);
  EXPECT_EQ(verified->controls, body.controls);
  EXPECT_EQ(verified->tests, body.tests);
  EXPECT_EQ(verified->created_at, body.created_at);
  EXPECT_EQ(verified->publisher, body.publisher);
  EXPECT_EQ(verified->previous_version, body.previous_version);
}

// Verifies an envelope parsed from its JSON text rather than the in-memory one, so parsing must
// rebuild exactly what was signed.
TEST_F(VerifyBundleTest, VerifiesABundleReadFromTheTextAServiceSends) {
  const std::string text = test_support::signed_policy_bundle_json(
      signer_, kSignerId, test_support::allow_start_ruleset());
  auto envelope = json::read_document(text, pellory_contracts::read_signed_policy_bundle);
  ASSERT_TRUE(envelope.has_value()) << envelope.error().message();
  EXPECT_EQ(outcome(*envelope, store_with_signer()), "verified");
}

TEST_F(VerifyBundleTest, KeysOfEveryStatusThatStillVerifiesAreUsed) {
  // The three statuses under which a stored key still verifies.
  for (const KeyStatus status : {KeyStatus::Active, KeyStatus::Rotating, KeyStatus::Deprecated}) {
    // The status is printed as its integer so a failing iteration can be identified.
    SCOPED_TRACE(static_cast<int>(status));
    EXPECT_EQ(outcome(bundle(), store_with_signer(status)), "verified");
  }
}

TEST_F(VerifyBundleTest, RefusesASignerTheStoreDoesNotTrustBeforeCheckingTheSignature) {
  // The signer's key is stored, but under another id.
  TrustStore elsewhere;
  // Right key, wrong id: lookup goes by id only, so this store still yields kUntrusted.
  elsewhere.trust_key(kOtherId, signer_.verifying_key(), KeyStatus::Active);
  EXPECT_EQ(outcome(bundle(), elsewhere), kUntrusted);
  EXPECT_EQ(outcome(bundle(), TrustStore()), kUntrusted);

  // A bundle tampered with after signing: a key that may no longer verify is
  // refused before its signature is looked at.
  SignedPolicyBundle tampered = bundle();
  // Changing the publisher after signing breaks the signature, so if status were checked second
  // these cases would report a signature failure instead of kUntrusted.
  tampered.payload.publisher = "someone else";
  // Refused whether or not the signature is intact, which shows the status is checked before the
  // signature.
  for (const KeyStatus status :
       {KeyStatus::Revoked, KeyStatus::Compromised, KeyStatus::Destroyed}) {
    SCOPED_TRACE(static_cast<int>(status));
    EXPECT_EQ(outcome(bundle(), store_with_signer(status)), kUntrusted);
    EXPECT_EQ(outcome(tampered, store_with_signer(status)), kUntrusted);
  }
}

TEST_F(VerifyBundleTest, TriesOnlyTheKeyStoredUnderTheEnvelopesKeyId) {
  TrustStore store;
  // The store gives kSignerId the wrong key and hides the right one under kOtherId; the refusal is
  // a signature failure, not untrusted, because a key with a verifying status was found under the
  // envelope's id.
  store.trust_key(kSignerId, other_.verifying_key(), KeyStatus::Active);
  store.trust_key(kOtherId, signer_.verifying_key(), KeyStatus::Active);
  EXPECT_EQ(outcome(bundle(), store),
            "envelope verification failed: signature verification failed");
}

TEST_F(VerifyBundleTest, RefusesAnEnvelopeThatFailsVerification) {
  // Signs the fixture body with chosen associated data, so the exact list can be shown to be part
  // of the check.
  const auto signed_for = [&](std::vector<std::string> associated_data) {
    return signed_body(test_support::policy_bundle_body(test_support::allow_start_ruleset()),
                       std::move(associated_data));
  };
  // Changed after signing; the version check refuses it before the signature is looked at.
  SignedPolicyBundle version_two = bundle();
  version_two.format_version = 2;
  SignedPolicyBundle tampered = bundle();
  // Changing the first rule's effect leaves the version and the associated data intact, so only
  // the signature check catches it.
  tampered.payload.ruleset.rules.at(0).effect = tessil_policy::Decision::Deny;
  // One second before kNow: a bundle expiring then is refused at kNow, but still accepted when
  // verified at this very instant, as the last check of the test shows.
  const Timestamp expiry = Timestamp::from_str("2026-05-01T09:59:59Z").value();

  // Both the ruleset purpose and the bundle pair swapped fail, so the associated data must equal
  // the expected list entry for entry and in order.
  const struct {
    const char* label;
    SignedPolicyBundle envelope;
    std::string expected;
  } cases[] = {
      {"signed as a ruleset", signed_for({"product:corvane", "purpose:policy-ruleset"}),
       "envelope verification failed: validation failed: envelope associated data does not "
       "match the expected context"},
      {"the bundle pair in the other order",
       signed_for({"purpose:policy-bundle", "product:corvane"}),
       "envelope verification failed: validation failed: envelope associated data does not "
       "match the expected context"},
      {"format version 2", version_two,
       "envelope verification failed: unsupported contract version: 2 (supported 1..=1)"},
      {"a rule changed after signing", tampered,
       "envelope verification failed: signature verification failed"},
      {"expired", bundle(expiry),
       "envelope verification failed: envelope expired at 2026-05-01T09:59:59Z"},
  };
  // Each case is verified against a store trusting the signer as Active, so the refusal comes from
  // the envelope alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto verified =
        verify_bundle(c.envelope, store_with_signer(), kNow, kPolicyBundleAssociatedData);
    ASSERT_FALSE(verified.has_value());
    // Every envelope-level failure shares the one kind EnvelopeInvalid; only the message tells
    // them apart.
    EXPECT_EQ(verified.error().kind(), BundleErrorKind::EnvelopeInvalid);
    EXPECT_EQ(verified.error().message(), c.expected);
  }

  // At its expiry instant a bundle is still valid.
  EXPECT_EQ(outcome(bundle(expiry), store_with_signer(), expiry), "verified");
}

TEST_F(VerifyBundleTest, RefusesACorrectlySignedBundleWhoseRulesetIsInvalid) {
  tessil_policy::PolicyRuleset ruleset = test_support::allow_start_ruleset();
  // A copy of the first rule repeats its rule_id, while the envelope itself is sound and signed
  // over this ruleset.
  ruleset.rules.push_back(ruleset.rules.at(0));
  const SignedPolicyBundle envelope =
      test_support::signed_policy_bundle(signer_, kSignerId, std::move(ruleset));

  auto verified = verify_bundle(envelope, store_with_signer(), kNow, kPolicyBundleAssociatedData);
  ASSERT_FALSE(verified.has_value());
  // Ruleset validation runs only after the envelope verified, and it reports its own kind.
  EXPECT_EQ(verified.error().kind(), BundleErrorKind::InvalidRuleset);
  EXPECT_EQ(verified.error().message(),
            "ruleset failed structural validation: duplicate rule_id \"start-allowed\" — rule ids "
            "must be unique within a ruleset");
  // The underlying ruleset error is exposed by pointer; it must be non-null for this kind before
  // its kind can be read.
  ASSERT_NE(verified.error().ruleset_error(), nullptr);
  EXPECT_EQ(verified.error().ruleset_error()->kind(),
            tessil_policy::PolicyRulesetErrorKind::DuplicateRuleId);
}

TEST_F(VerifyBundleTest, LeavesTestsMetadataAndProvenanceToTheConsumer) {
  // A ruleset of another product, metadata for a rule that does not exist and
  // a shipped test that would fail: none of it is verification's business.
  tessil_policy::PolicyRuleset ruleset = test_support::allow_start_ruleset();
  // The ruleset names a product other than the one in the associated data, yet nothing here
  // compares the two.
  ruleset.product_id = tessil_contracts::ProductId::create("ledger").value();
  // The action is changed to match the new product, so the ruleset itself stays structurally
  // valid.
  ruleset.rules.at(0).action = tessil_policy::PolicyActionId::from_str("ledger:entry.post").value();
  PolicyBundleBody body = test_support::policy_bundle_body(std::move(ruleset));
  // Metadata keyed by a rule id the ruleset does not contain.
  body.rule_meta = {{"no-such-rule", {"AC-1", "", ""}}};
  // A shipped test that expects Deny for an action the ruleset allows, and whose expect_rule names
  // the missing rule.
  body.tests.push_back(pellory_contracts::PolicyTest{
      "posting is denied",
      tessil_policy::PolicyInput{
          body.tenant_id,
          tessil_contracts::WorkspaceId::parse("92276658-1e27-41c0-8a6a-63ec24ede6a4").value(),
          body.ruleset.product_id,
          "entry",
          "e-1",
          tessil_policy::PolicyActorType::User,
          "u-1",
          "ledger:entry.post",
          {},
          {},
          kNow,
          1},
      tessil_policy::PolicyActionId::from_str("ledger:entry.post").value(),
      tessil_policy::Decision::Deny, "no-such-rule"});
  // Verified regardless; these checks are left to whoever consumes the bundle.
  EXPECT_EQ(outcome(signed_body(std::move(body)), store_with_signer()), "verified");
}

// Canonical JSON of the envelope, used both as the text to tamper with and to decide whether a
// parsed change still means the same bundle.
std::string canonical_text(const SignedPolicyBundle& envelope) {
  auto canonical = tessil_crypto::to_canonical_json(envelope.to_json());
  EXPECT_TRUE(canonical.has_value()) << canonical.error().message();
  // The EXPECT above records a failed conversion, and value_or keeps the helper returning a
  // string.
  return canonical.value_or("");
}

// Reads an envelope from text the same way a received bundle is read.
json::Result<SignedPolicyBundle> parse_bundle(std::string text) {
  return json::read_document(std::move(text), pellory_contracts::read_signed_policy_bundle);
}

// A bundle that uses every optional member of body and envelope.
class PolicyBundleTamperTest : public VerifyBundleTest {
 protected:
  // Fills every optional member so each one appears in the canonical text and gets its bits
  // flipped.
  SignedPolicyBundle full_bundle() const {
    PolicyBundleBody body = test_support::policy_bundle_body(test_support::allow_start_ruleset());
    body.workspace_id =
        tessil_contracts::WorkspaceId::parse("92276658-1e27-41c0-8a6a-63ec24ede6a4").value();
    body.rule_meta = {{"start-allowed", {"AC-1", "starts are open", "none needed"}}};
    body.previous_version = "2026.04";
    // Expires one hour (3600 seconds) after kNow, so verification at kNow passes; the seventh
    // argument gets a hash of a fixed string.
    auto envelope = SignedPolicyBundle::sign(
        std::move(body), kSignerId, signer_, kNow, kNow.saturating_add_seconds(3600),
        {std::string(kPolicyBundleAssociatedData[0]), std::string(kPolicyBundleAssociatedData[1])},
        tessil_crypto::blake3_hash(std::string_view("the previous bundle")), ids_);
    EXPECT_TRUE(envelope.has_value()) << envelope.error().message();
    return std::move(envelope).value();
  }
};

// The first check a changed bundle that still reads must fail: the key id
// names no trusted key, then the envelope's format version, its associated
// data, and the signature over everything else.
std::string expected_refusal(const SignedPolicyBundle& changed) {
  // A single flip changes one field, so that field decides the refusal; a changed key id finds no
  // key in the store.
  if (changed.key_id != kSignerId) return kUntrusted;
  // Format version 1 is the only one accepted.
  if (changed.format_version != 1) {
    return "envelope verification failed: unsupported contract version: " +
           std::to_string(changed.format_version) + " (supported 1..=1)";
  }
  // Must match the bundle associated data exactly, in this order.
  if (changed.associated_data !=
      std::vector<std::string>{"product:corvane", "purpose:policy-bundle"}) {
    return "envelope verification failed: validation failed: envelope associated data does not "
           "match the expected context";
  }
  // Any other change passes the envelope checks and breaks the signature.
  return "envelope verification failed: signature verification failed";
}

// Every bit of every key and value of the bundle, flipped one at a time.
TEST_F(PolicyBundleTamperTest, EverySingleBitChangeIsRefusedByItsCheckOrMeansTheSameBundle) {
  // The bundle is flipped in its canonical form, the same form used below to compare meanings.
  const std::string canonical = canonical_text(full_bundle());
  const TrustStore store = store_with_signer();
  test_support::TamperTally tally;
  std::size_t untrusted = 0;
  std::size_t envelope_checks_before_signature = 0;
  const std::size_t flips =
      test_support::for_each_bit_flip(canonical, [&](const test_support::BitFlip& flip) {
        auto read = parse_bundle(flip.text);
        // tally.readable decides whether the flipped text still read as an envelope; when it did
        // not, the flip needs no verification.
        if (!tally.readable(read, flip)) return;
        const auto verified = verify_bundle(*read, store, kNow, kPolicyBundleAssociatedData);
        // A flip that canonicalises back to the original text changes nothing that was signed, so
        // it must still verify.
        if (canonical_text(*read) == canonical) {
          ++tally.same_meaning;
          EXPECT_TRUE(verified.has_value()) << flip.label() << ": " << verified.error().message();
          return;
        }
        ++tally.refused;
        ASSERT_FALSE(verified.has_value()) << flip.label();
        // The refusal must be the one expected_refusal derives from the field that changed.
        const std::string expected = expected_refusal(*read);
        EXPECT_EQ(verified.error().message(), expected) << flip.label();
        untrusted += expected == kUntrusted ? 1 : 0;
        // Counts the refusals from the format-version and associated-data checks, that is, those
        // that are neither untrusted nor a signature failure.
        envelope_checks_before_signature +=
            expected.ends_with("signature verification failed") || expected == kUntrusted ? 0 : 1;
      });
  // Same meaning: hex digits and the RFC 3339 "T" and "Z" in the other case,
  // and renamed keys of members holding their defaults.
  EXPECT_EQ(flips, 7840u);
  // Each flip lands in exactly one tally: 4588 unreadable + 176 same meaning + 3076 refused =
  // 7840.
  EXPECT_EQ(tally.total(), flips);
  EXPECT_EQ(tally.unreadable, 4588u);
  EXPECT_EQ(tally.same_meaning, 176u);
  EXPECT_EQ(tally.refused, 3076u);
  // Of the 3076 refusals, 81 come from the key id and 356 from format version or associated data,
  // which leaves 2639 for the signature.
  EXPECT_EQ(untrusted, 81u);
  EXPECT_EQ(envelope_checks_before_signature, 356u);
}

TEST_F(PolicyBundleTamperTest, ReformattedBundleStillVerifies) {
  const std::string canonical = canonical_text(full_bundle());
  // Differently laid-out texts of the same canonical bundle; the helper must return four of them.
  const auto forms = test_support::reformattings(canonical);
  ASSERT_EQ(forms.size(), 4u);
  for (const auto& [label, text] : forms) {
    SCOPED_TRACE(label);
    // Each form differs from the canonical text yet reads back to it and verifies, so the
    // signature covers the meaning, not the layout.
    ASSERT_NE(text, canonical);
    auto read = parse_bundle(text);
    ASSERT_TRUE(read.has_value()) << read.error().message();
    EXPECT_EQ(canonical_text(*read), canonical);
    EXPECT_EQ(outcome(*read, store_with_signer()), "verified");
  }
}

}  // namespace
}  // namespace pellory_bundle
