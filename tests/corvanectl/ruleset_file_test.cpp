/*
 * Tests load_verified_ruleset, which reads a signed ruleset file and a trust store file and
 * accepts the ruleset only if one trusted key verifies its envelope at the instant passed in.
 * Every test uses kNow as both the signing time and the check time. Helpers build envelopes
 * straight from SignedPolicyRuleset::sign and write store JSON into a TempDir. They also rebuild
 * the full refusal message, so each test compares the whole error string. load_error maps success
 * to "verified", so a ruleset that is wrongly accepted shows up as a string mismatch and not as a
 * crash.
 */
#include "ruleset_file.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/writer.hpp"
#include "tessil_contracts/ids.hpp"
#include "tessil_crypto/hex.hpp"
#include "tessil_crypto/keys.hpp"
#include "tessil_policy/signed_ruleset.hpp"
#include "test_support/fixed_ids.hpp"
#include "test_support/temp_dir.hpp"
#include "test_support/test_keys.hpp"

namespace corvanectl {
namespace {

using tessil_contracts::KeyId;
using tessil_contracts::Timestamp;
using tessil_crypto::SigningKey;
using tessil_policy::Decision;
using tessil_policy::PolicyRule;
using tessil_policy::PolicyRuleset;
using tessil_policy::SignedPolicyRuleset;
using test_support::TempDir;

// The tests rely on kSignerKey verifying only signatures made from kSignerSeed, and kOtherKey only
// those made from kOtherSeed.
constexpr std::string_view kSignerSeed = test_support::kRfc8032Test1Seed;
constexpr std::string_view kOtherSeed = test_support::kRfc8032Test2Seed;
const std::string kSignerKey = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
const std::string kOtherKey = "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c";

// The associated data a ruleset envelope must carry, in this order. ReportsTheLastKeysError shows
// that the same two texts swapped, or a different purpose, are refused.
const std::vector<std::string> kRulesetTexts = {"product:corvane", "purpose:policy-ruleset"};

// A bad timestamp text fails the current test through EXPECT rather than aborting it, and yields a
// default Timestamp so the caller can go on.
Timestamp at(std::string_view text) {
  auto instant = Timestamp::from_str(text);
  EXPECT_TRUE(instant.has_value()) << text;
  return instant.value_or(Timestamp());
}

// kNow is used for signing and for checking, so an expiry set one second before it is already past
// when the file is loaded.
const Timestamp kNow = at("2026-05-01T10:00:00Z");

// The default TTL of 600 gives a ruleset that passes validation. Passing 0 gives one that
// validation refuses, with the message quoted in ReportsTheLastKeysError.
PolicyRuleset ruleset(std::optional<std::uint32_t> decision_ttl_seconds = 600) {
  return PolicyRuleset{
      tessil_contracts::PolicyId::parse("0b9d6f3e-2c41-4a57-9e08-7d1f5a3c2b64").value(),
      tessil_contracts::ProductId::create("corvane").value(),
      4,
      {PolicyRule{"start-allowed",
                  std::nullopt,
                  tessil_policy::PolicyActionId::from_str("corvane:flow.start").value(),
                  std::nullopt,
                  std::nullopt,
                  {},
                  {},
                  Decision::Allow}},
      decision_ttl_seconds};
}

// The envelope is made directly, not through sign_ruleset, so that tests can
// sign what signing would refuse: invalid rulesets, other purposes, expiries.
std::string signed_text(const SigningKey& key, PolicyRuleset payload = ruleset(),
                        std::vector<std::string> associated_data = kRulesetTexts,
                        std::optional<Timestamp> expires_at = std::nullopt) {
  // A fresh id source is made on each call, so each envelope draws its key id from a new source.
  test_support::CountingIdSource ids;
  auto signed_ruleset =
      SignedPolicyRuleset::sign(std::move(payload), ids.next<KeyId>(), key, kNow, expires_at,
                                std::move(associated_data), std::nullopt, ids);
  EXPECT_TRUE(signed_ruleset.has_value()) << signed_ruleset.error().message();
  // If signing fails, the EXPECT above records it and an empty file is written, so the load then
  // fails instead of the helper dereferencing an error.
  return signed_ruleset ? json::write_pretty(signed_ruleset->to_json()) : "";
}

// Entries are quoted as given, without escaping. For example, {"a", "b"} gives {"trusted_keys":
// ["a", "b"]} and an empty list gives {"trusted_keys": []}.
std::string store_text(const std::vector<std::string>& keys) {
  std::string text = R"({"trusted_keys": [)";
  for (std::size_t i = 0; i < keys.size(); ++i) text += (i == 0 ? "\"" : ", \"") + keys[i] + "\"";
  return text + "]}";
}

// Rebuilds the message given when no trusted key verifies. count is the number of store entries
// and last_error is the error from the last key tried.
std::string refusal(const std::string& file, std::size_t count, const std::string& store,
                    const std::string& last_error) {
  return "signed ruleset " + file + " did not verify against any of the " + std::to_string(count) +
         " trusted key(s) in " + store +
         " — refusing to evaluate an unverifiable ruleset (last error: " + last_error + ")";
}

std::string load_error(const std::string& file, const std::string& store) {
  auto loaded = load_verified_ruleset(file, store, kNow);
  return loaded ? "verified" : loaded.error();
}

// The signer's key sits second in the store, so the first key's failure must not end the search.
// The loaded payload must also equal the ruleset that was signed.
TEST(LoadVerifiedRulesetTest, AcceptsARulesetSignedByTheSecondTrustedKey) {
  const TempDir dir;
  const std::string file = dir.write("ruleset.signed.json", signed_text(test_support::signing_key(kSignerSeed)));
  const std::string store = dir.write("trust.json", store_text({kOtherKey, kSignerKey}));

  auto loaded = load_verified_ruleset(file, store, kNow);
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  EXPECT_EQ(loaded->ruleset(), ruleset());
}

// Whether the store trusts the signer or is absent, the message is the same. A document that is
// not an envelope is refused before any key matters.
TEST(LoadVerifiedRulesetTest, RefusesAnUnsignedRulesetWhateverTheStoreHolds) {
  const TempDir dir;
  const std::string file =
      dir.write("ruleset.json", json::write_pretty(tessil_policy::to_json(ruleset())));
  // The explanation appended after the parser's own message for any ruleset file that is not a
  // signed envelope.
  const std::string suffix =
      " — this does not parse as a signed ruleset. `run --ruleset` only accepts a document "
      "produced by `corvanectl policy sign`; an unsigned PolicyRuleset document is refused "
      "outright, not accepted with a warning";

  for (const std::string& store :
       {dir.write("trusting.json", store_text({kSignerKey})), dir.file("absent.json")}) {
    SCOPED_TRACE(store);
    EXPECT_EQ(load_error(file, store),
              file + ": missing field `format_version` at line 1 column 1" + suffix);
  }

  // Text that is not JSON at all gets the same suffix, after the parser's position of the first
  // bad character.
  const std::string not_json = dir.write("notes.txt", "signed: yes");
  EXPECT_EQ(load_error(not_json, dir.file("absent.json")),
            not_json + ": expected value at line 1 column 1" + suffix);
}

// An absent file, an empty object and an empty list all mean zero trusted keys. The refusal then
// reports a count of 0, and its last error is a hint to add a key.
TEST(LoadVerifiedRulesetTest, RefusesEveryRulesetWhenNoKeyIsTrusted) {
  const TempDir dir;
  const std::string file = dir.write("ruleset.signed.json", signed_text(test_support::signing_key(kSignerSeed)));
  for (const std::string& store : {dir.file("absent.json"), dir.write("empty.json", "{}"),
                                   dir.write("listed.json", store_text({}))}) {
    SCOPED_TRACE(store);
    EXPECT_EQ(load_error(file, store),
              refusal(file, 0, store,
                      store + " trusts no keys — add one with `corvanectl policy trust-key --add "
                              "<hex>` before loading a ruleset"));
  }
}

// Each case gets its own TempDir. The count in the expected message is the number of store
// entries, so a two-key store reads "any of the 2 trusted key(s)".
TEST(LoadVerifiedRulesetTest, ReportsTheLastKeysError) {
  const SigningKey signer = test_support::signing_key(kSignerSeed);
  const std::string associated_data_error =
      "validation failed: envelope associated data does not match the expected context";
  const struct {
    const char* label;
    std::string document;
    std::vector<std::string> trusted;
    std::string last_error;
  } cases[] = {
      {"an untrusted signer",
       signed_text(test_support::signing_key(kOtherSeed)),
       {kSignerKey},
       "signature verification failed"},
      {"an invalid ruleset from a trusted signer",
       signed_text(signer, ruleset(0)),
       {kSignerKey},
       "validation failed: ruleset sets decision_ttl_seconds to 0, so every decision would "
       "expire the moment it was issued — omit the field to mean \"no expiry\""},
      {"signed as a policy bundle",
       signed_text(signer, ruleset(), {"product:corvane", "purpose:policy-bundle"}),
       {kOtherKey, kSignerKey},
       associated_data_error},
      {"the ruleset pair in the other order",
       signed_text(signer, ruleset(), {"purpose:policy-ruleset", "product:corvane"}),
       {kSignerKey, kOtherKey},
       associated_data_error},
      {"expired",
       signed_text(signer, ruleset(), kRulesetTexts, at("2026-05-01T09:59:59Z")),
       {kOtherKey, kSignerKey},
       "envelope expired at 2026-05-01T09:59:59Z"},
      // The last key tried speaks, even when an earlier key came closer.
      {"expired, another key tried after the signer's",
       signed_text(signer, ruleset(), kRulesetTexts, at("2026-05-01T09:59:59Z")),
       {kSignerKey, kOtherKey},
       "signature verification failed"},
      {"an invalid ruleset, another key tried after the signer's",
       signed_text(signer, ruleset(0)),
       {kSignerKey, kOtherKey},
       "signature verification failed"},
      {"an invalid ruleset, the signer's key tried last",
       signed_text(signer, ruleset(0)),
       {kOtherKey, kSignerKey},
       "validation failed: ruleset sets decision_ttl_seconds to 0, so every decision would "
       "expire the moment it was issued — omit the field to mean \"no expiry\""},
  };
  // For the "expired" case with {kOtherKey, kSignerKey}, the signer's key is tried last, so its
  // expiry error is reported.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const TempDir dir;
    const std::string file = dir.write("ruleset.signed.json", c.document);
    const std::string store = dir.write("trust.json", store_text(c.trusted));
    EXPECT_EQ(load_error(file, store), refusal(file, c.trusted.size(), store, c.last_error));
  }
}

// A store problem is returned on its own, without the refusal wrapper, and no ruleset verification
// is reported.
TEST(LoadVerifiedRulesetTest, ReportsStoreFailuresUnchanged) {
  const TempDir dir;
  const std::string file = dir.write("ruleset.signed.json", signed_text(test_support::signing_key(kSignerSeed)));
  const struct {
    const char* label;
    std::string store_text;
    std::string expected;
  } cases[] = {
      // Even a store that also holds the signer's key: a broken entry is an error, not a skip.
      {"an entry that is no key", store_text({kSignerKey, "abc"}),
       "expected a 64-character hex Ed25519 public key, got 3 characters"},
      {"an entry that is no curve point",
       store_text({"0200000000000000000000000000000000000000000000000000000000000000"}),
       "validation failed: invalid ed25519 public key: signature error: Cannot decompress "
       "Edwards point"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(load_error(file, dir.write("trust.json", c.store_text)), c.expected);
  }

  // A store that does not parse is named with a "trust store" prefix and the parser's position,
  // here column 2 after the lone "[".
  const std::string not_json = dir.write("broken.json", "[");
  EXPECT_EQ(load_error(file, not_json),
            "trust store " + not_json + ": EOF while parsing a value at line 1 column 2");
}

// A missing ruleset file reports the path followed by the system's reason.
TEST(LoadVerifiedRulesetTest, ReportsAnUnreadableRulesetFile) {
  const TempDir dir;
  const std::string file = dir.file("absent.signed.json");
  EXPECT_EQ(load_error(file, dir.write("trust.json", store_text({kSignerKey}))),
            file + ": No such file or directory");
}

}  // namespace
}  // namespace corvanectl
