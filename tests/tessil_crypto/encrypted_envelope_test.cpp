/*
 * Checks the encrypted envelope. seal encrypts with XChaCha20-Poly1305 under a nonce that differs
 * between seals and a new envelope id from the id source, binding the header's canonical JSON as
 * associated data. open checks the format version, the expected associated-data texts and expiry
 * before it decrypts. Tests pin the cipher to a known vector, the exact associated-data bytes,
 * round trips, the order in which open reports failures, the JSON that to_json writes and
 * from_json accepts, and the reader's positioned errors and integer ranges.
 */
#include "tessil_crypto/encrypted_envelope.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/document.hpp"
#include "json/writer.hpp"
#include "tessil_crypto/hex.hpp"
#include "test_support/fixed_ids.hpp"

namespace tessil_crypto {
namespace {

using tessil_contracts::EnvelopeId;
using tessil_contracts::KeyId;
using tessil_contracts::Timestamp;
using Key = std::array<std::uint8_t, EncryptedEnvelope::kKeyBytes>;

// Decodes hex into bytes, half as many as hex characters; a bad string is reported without ending
// the test.
std::vector<std::uint8_t> bytes_of(std::string_view hex) {
  std::vector<std::uint8_t> out(hex.size() / 2);
  EXPECT_TRUE(decode_hex(hex, out).has_value()) << hex;
  return out;
}

std::vector<std::uint8_t> bytes_of_text(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Parses a timestamp the test expects to be valid, falling back to a default Timestamp after
// recording the failure.
Timestamp at(std::string_view text) {
  auto instant = Timestamp::from_str(text);
  EXPECT_TRUE(instant.has_value()) << text;
  return instant.value_or(Timestamp());
}

// 0x80 0x81 … 0x9f, the key of the XChaCha20-Poly1305 draft's examples.
Key counting_key() {
  Key key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0x80 + i);
  return key;
}

// Differs from counting_key only in the low bit of the first byte, which is enough for
// authentication to fail.
Key other_key() {
  Key key = counting_key();
  key[0] ^= 0x01;
  return key;
}

// Purpose texts bound into sealed envelopes; open compares them, in order, with the texts it is
// given.
const std::vector<std::string> kPurpose = {"product:corvane", "purpose:test"};

std::vector<std::uint8_t> plaintext_of(const Plaintext& plaintext) {
  return std::vector<std::uint8_t>(plaintext.bytes().begin(), plaintext.bytes().end());
}

// Parses text that must be valid JSON, recording a failure if it is not.
json::Document parse(std::string text) {
  auto document = json::Document::parse(std::move(text));
  EXPECT_TRUE(document.has_value()) << document.error().message();
  return std::move(document).value();
}

// draft-irtf-cfrg-xchacha-03, A.3.1: AEAD_XChaCha20_Poly1305. Pins the cipher
// the envelope uses to the published construction.
TEST(EncryptedEnvelopeTest, CipherMatchesTheXChaChaDraftVector) {
  const std::vector<std::uint8_t> plaintext = bytes_of_text(
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the "
      "future, sunscreen would be it.");
  const std::vector<std::uint8_t> aad = bytes_of("50515253c0c1c2c3c4c5c6c7");
  const std::vector<std::uint8_t> nonce =
      bytes_of("404142434445464748494a4b4c4d4e4f5051525354555657");
  const std::string expected =
      "bd6d179d3e83d43b9576579493c0e939572a1700252bfaccbed2902c21396cbb"
      "731c7f1b0b4aa6440bf3a82f4eda7e39ae64c6708c54c216cb96b72e1213b452"
      "2f8c9ba40db5d945b11b69b982c1bb9e3f3fac2bc369488f76b2383565d3fff9"
      "21f9664c97637da9768812f615c68b13b52e"
      "c0875924c1c7987947deafd8780acf49";  // the tag
  const Key key = counting_key();

  // sodium_init returns 0 on first success and 1 when already initialised; only a negative value
  // is a failure, so tests may repeat the call.
  ASSERT_GE(sodium_init(), 0);
  // The combined mode writes ciphertext as long as the plaintext followed by the 16-byte tag, so
  // the buffer holds both.
  std::vector<std::uint8_t> sealed(plaintext.size() + EncryptedEnvelope::kTagBytes);
  // The null arguments skip the written-length output and the unused secret nonce.
  ASSERT_EQ(crypto_aead_xchacha20poly1305_ietf_encrypt(sealed.data(), nullptr, plaintext.data(),
                                                       plaintext.size(), aad.data(), aad.size(),
                                                       nullptr, nonce.data(), key.data()),
            0);
  EXPECT_EQ(to_hex(sealed), expected);
}

// The associated data is exactly the canonical header: an envelope whose
// ciphertext was made by hand over these texts opens.
TEST(EncryptedEnvelopeTest, BindsTheCanonicalHeaderAsAssociatedData) {
  // The header texts show the associated data: every member but nonce and ciphertext, keys sorted,
  // no white space, expires_at as null and associated_data as [] when empty, and format_version 1.
  const struct {
    const char* label;
    std::optional<Timestamp> expires_at;
    std::vector<std::string> associated_data;
    std::string header;
  } cases[] = {
      {"no expiry, no purpose texts", std::nullopt, {},
       R"({"algorithm":"xchacha20-poly1305","associated_data":[],)"
       R"("created_at":"2024-05-01T12:00:00Z",)"
       R"("envelope_id":"6f1c9a52-3b7e-4d21-9a0c-1e2f3a4b5c6d",)"
       R"("expires_at":null,"format_version":1,)"
       R"("key_id":"0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3"})"},
      {"expiry and purpose texts", at("2024-06-01T00:00:00.5Z"), kPurpose,
       R"({"algorithm":"xchacha20-poly1305","associated_data":["product:corvane","purpose:test"],)"
       R"("created_at":"2024-05-01T12:00:00Z",)"
       R"("envelope_id":"6f1c9a52-3b7e-4d21-9a0c-1e2f3a4b5c6d",)"
       R"("expires_at":"2024-06-01T00:00:00.5Z","format_version":1,)"
       R"("key_id":"0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3"})"},
  };
  const std::vector<std::uint8_t> secret = bytes_of_text("the secret");
  const Key key = counting_key();
  ASSERT_GE(sodium_init(), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EncryptedEnvelope envelope;
    envelope.envelope_id = EnvelopeId::parse("6f1c9a52-3b7e-4d21-9a0c-1e2f3a4b5c6d").value();
    envelope.key_id = KeyId::parse("0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3").value();
    envelope.created_at = at("2024-05-01T12:00:00Z");
    envelope.expires_at = c.expires_at;
    envelope.associated_data = c.associated_data;
    envelope.nonce = bytes_of("404142434445464748494a4b4c4d4e4f5051525354555657");
    // The ciphertext is made here with the header bytes as associated data, without seal, so open
    // succeeding proves it rebuilds exactly those bytes.
    envelope.ciphertext.resize(secret.size() + EncryptedEnvelope::kTagBytes);
    ASSERT_EQ(crypto_aead_xchacha20poly1305_ietf_encrypt(
                  envelope.ciphertext.data(), nullptr, secret.data(), secret.size(),
                  reinterpret_cast<const unsigned char*>(c.header.data()), c.header.size(),
                  nullptr, envelope.nonce.data(), key.data()),
              0);

    // now equals created_at and the expected texts equal the envelope's, so only the
    // associated-data bytes could make open fail.
    auto opened = envelope.open(key, at("2024-05-01T12:00:00Z"), c.associated_data);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    EXPECT_EQ(plaintext_of(*opened), secret);
  }
}

// The "at the expiry instant" row opens when now equals expires_at, so expiry is inclusive.
// "Opened before it was made" uses Timestamp::min to show open makes no check against created_at.
// "Never expires" opens at Timestamp::max.
TEST(EncryptedEnvelopeTest, OpensWhatItSealed) {
  const struct {
    const char* label;
    std::vector<std::uint8_t> plaintext;
    std::optional<Timestamp> expires_at;
    std::vector<std::string> associated_data;
    Timestamp now;
  } cases[] = {
      {"empty plaintext", {}, std::nullopt, kPurpose, at("2024-05-01T12:00:00Z")},
      {"a seed", std::vector<std::uint8_t>(32, 0x5a), std::nullopt, kPurpose,
       at("2024-05-01T12:00:00Z")},
      {"no purpose texts", bytes_of_text("hello"), std::nullopt, {}, at("2024-05-01T12:00:00Z")},
      {"never expires", bytes_of_text("hello"), std::nullopt, kPurpose, Timestamp::max()},
      {"at the expiry instant", std::vector<std::uint8_t>(1000, 0x07), at("2024-06-01T00:00:00Z"),
       kPurpose, at("2024-06-01T00:00:00Z")},
      {"opened before it was made", bytes_of_text("hello"), std::nullopt, kPurpose,
       Timestamp::min()},
  };
  const Key key = counting_key();
  const KeyId key_id = KeyId::parse("0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3").value();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh id source per row, so each envelope's id is the source's first, ending in 0001.
    test_support::CountingIdSource ids;
    auto envelope = EncryptedEnvelope::seal(c.plaintext, key, key_id, at("2024-05-01T12:00:00Z"),
                                            c.expires_at, c.associated_data, ids);
    ASSERT_TRUE(envelope.has_value()) << envelope.error().message();
    EXPECT_EQ(envelope->format_version, 1);
    EXPECT_EQ(envelope->envelope_id.to_string(), "00000000-0000-4000-8000-000000000001");
    EXPECT_EQ(envelope->algorithm, AeadAlgorithm::XChaCha20Poly1305);
    EXPECT_EQ(envelope->key_id, key_id);
    EXPECT_EQ(envelope->created_at, at("2024-05-01T12:00:00Z"));
    EXPECT_EQ(envelope->expires_at, c.expires_at);
    EXPECT_EQ(envelope->associated_data, c.associated_data);
    EXPECT_EQ(envelope->nonce.size(), 24u);
    // The ciphertext carries the 16-byte tag after as many bytes as the plaintext, so an empty
    // plaintext still gives 16.
    EXPECT_EQ(envelope->ciphertext.size(), c.plaintext.size() + 16);

    auto opened = envelope->open(key, c.now, c.associated_data);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    EXPECT_EQ(plaintext_of(*opened), c.plaintext);
  }
}

// Both seals draw on one id source, which gave key_id first, so the two envelope ids come next and
// differ. The nonces differ too, and with them the ciphertexts, though key and plaintext are the
// same.
TEST(EncryptedEnvelopeTest, TwoSealsOfTheSamePlaintextDiffer) {
  const std::vector<std::uint8_t> plaintext(32, 0x11);
  test_support::CountingIdSource ids;
  const KeyId key_id = ids.next<KeyId>();
  auto first = EncryptedEnvelope::seal(plaintext, counting_key(), key_id,
                                       at("2024-05-01T12:00:00Z"), std::nullopt, kPurpose, ids);
  auto second = EncryptedEnvelope::seal(plaintext, counting_key(), key_id,
                                        at("2024-05-01T12:00:00Z"), std::nullopt, kPurpose, ids);
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_NE(first->envelope_id, second->envelope_id);
  EXPECT_NE(first->nonce, second->nonce);
  EXPECT_NE(first->ciphertext, second->ciphertext);
}

// Each row changes a good envelope or the way it is opened; the first failing
// check names the error, so rows that break several things at once pin the
// order of the checks.
TEST(EncryptedEnvelopeTest, OpenReportsTheFirstFailingCheck) {
  using Change = std::function<void(EncryptedEnvelope&)>;
  const std::string kContext =
      "validation failed: envelope associated data does not match the expected context";
  // The message carries the envelope's expiry in UTC text.
  const std::string kExpired = "envelope expired at 2024-06-01T00:00:00Z";
  const std::string kDecryption = "decryption failed";
  // kAfterExpiry is one second past the expiry of the envelope sealed below; kBeforeExpiry is well
  // inside its lifetime.
  const Timestamp kBeforeExpiry = at("2024-05-02T00:00:00Z");
  const Timestamp kAfterExpiry = at("2024-06-01T00:00:01Z");
  // The rows pin the order of checks: format version, then the associated-data texts, then expiry,
  // then decryption. The first row breaks everything else as well; the third is expired and under
  // a wrong key but reports the texts; the seventh is expired with a wrong key and a short nonce
  // but reports the expiry. Texts are compared as an ordered list, so the same texts in another
  // order fail.
  const struct {
    const char* label;
    Change change;
    Key key;
    Timestamp now;
    std::vector<std::string> expected_associated_data;
    std::string message;
  } cases[] = {
      {"format version 2 before everything else",
       [](EncryptedEnvelope& e) {
         // Only the version is reported, though this row also breaks the nonce, key, expiry and
         // texts.
         e.format_version = 2;
         e.nonce.pop_back();
       },
       other_key(), kAfterExpiry, {"other"},
       "unsupported contract version: 2 (supported 1..=1)"},
      {"format version 0", [](EncryptedEnvelope& e) { e.format_version = 0; }, counting_key(),
       kBeforeExpiry, kPurpose, "unsupported contract version: 0 (supported 1..=1)"},
      {"purpose texts in another order before expiry", [](EncryptedEnvelope&) {}, other_key(),
       kAfterExpiry, {"purpose:test", "product:corvane"}, kContext},
      {"one purpose text less", [](EncryptedEnvelope&) {}, counting_key(), kBeforeExpiry,
       {"product:corvane"}, kContext},
      {"one purpose text more", [](EncryptedEnvelope&) {}, counting_key(), kBeforeExpiry,
       {"product:corvane", "purpose:test", "extra"}, kContext},
      {"no purpose texts expected", [](EncryptedEnvelope&) {}, counting_key(), kBeforeExpiry, {},
       kContext},
      {"expired under a wrong key with a bad nonce",
       [](EncryptedEnvelope& e) { e.nonce.pop_back(); }, other_key(), kAfterExpiry, kPurpose,
       kExpired},
      {"nonce of 23 bytes", [](EncryptedEnvelope& e) { e.nonce.pop_back(); }, counting_key(),
       kBeforeExpiry, kPurpose, kDecryption},
      {"nonce of 25 bytes", [](EncryptedEnvelope& e) { e.nonce.push_back(0); }, counting_key(),
       kBeforeExpiry, kPurpose, kDecryption},
      {"wrong key", [](EncryptedEnvelope&) {}, other_key(), kBeforeExpiry, kPurpose, kDecryption},
      {"nonce byte changed", [](EncryptedEnvelope& e) { e.nonce[23] ^= 0x01; }, counting_key(),
       kBeforeExpiry, kPurpose, kDecryption},
      {"first ciphertext byte changed", [](EncryptedEnvelope& e) { e.ciphertext[0] ^= 0x01; },
       counting_key(), kBeforeExpiry, kPurpose, kDecryption},
      {"tag byte changed", [](EncryptedEnvelope& e) { e.ciphertext.back() ^= 0x80; },
       counting_key(), kBeforeExpiry, kPurpose, kDecryption},
      {"ciphertext shorter than the tag", [](EncryptedEnvelope& e) { e.ciphertext.resize(15); },
       counting_key(), kBeforeExpiry, kPurpose, kDecryption},
      {"ciphertext empty", [](EncryptedEnvelope& e) { e.ciphertext.clear(); }, counting_key(),
       kBeforeExpiry, kPurpose, kDecryption},
      {"key_id changed", [](EncryptedEnvelope& e) { e.key_id = KeyId(); }, counting_key(),
       kBeforeExpiry, kPurpose, kDecryption},
      {"envelope_id changed", [](EncryptedEnvelope& e) { e.envelope_id = EnvelopeId(); },
       counting_key(), kBeforeExpiry, kPurpose, kDecryption},
      {"created_at changed",
       [](EncryptedEnvelope& e) { e.created_at = e.created_at.saturating_add_seconds(1); },
       counting_key(), kBeforeExpiry, kPurpose, kDecryption},
      {"expires_at extended",
       [](EncryptedEnvelope& e) { e.expires_at = e.expires_at->saturating_add_seconds(1); },
       counting_key(), kBeforeExpiry, kPurpose, kDecryption},
      {"expires_at removed", [](EncryptedEnvelope& e) { e.expires_at.reset(); }, counting_key(),
       kBeforeExpiry, kPurpose, kDecryption},
      {"purpose texts changed and expected so",
       [](EncryptedEnvelope& e) { e.associated_data[1] = "purpose:other"; }, counting_key(),
       kBeforeExpiry, {"product:corvane", "purpose:other"}, kDecryption},
  };
  test_support::CountingIdSource ids;
  // Sealed once with an expiry of 2024-06-01T00:00:00Z; each row changes its own copy.
  auto sealed = EncryptedEnvelope::seal(bytes_of_text("the secret"), counting_key(),
                                        ids.next<KeyId>(), at("2024-05-01T12:00:00Z"),
                                        at("2024-06-01T00:00:00Z"), kPurpose, ids);
  ASSERT_TRUE(sealed.has_value()) << sealed.error().message();
  // A nonce of the wrong length comes back as a plain decryption failure, not a separate error.
  // Changing any header field alters the associated data, so even a one-second shift fails
  // authentication. The last row passes the text check because the expected texts match the
  // change, then fails decryption because the original texts were bound at seal time.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Copying keeps sealed untouched for the rows that follow.
    EncryptedEnvelope envelope = *sealed;
    c.change(envelope);
    auto opened = envelope.open(c.key, c.now, c.expected_associated_data);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().message(), c.message);
  }
}

// to_json writes members in a fixed order, not sorted like the header, with bytes as arrays of
// integers. expires_at and associated_data are left out when absent or empty. The first output
// shows that a default envelope already has format version 1 and the XChaCha20-Poly1305 algorithm.
TEST(EncryptedEnvelopeTest, WritesMembersInOrderAndLeavesOutEmptyOnes) {
  EncryptedEnvelope envelope;
  envelope.envelope_id = EnvelopeId::parse("6f1c9a52-3b7e-4d21-9a0c-1e2f3a4b5c6d").value();
  envelope.key_id = KeyId::parse("0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3").value();
  envelope.created_at = at("2024-05-01T12:00:00Z");
  envelope.nonce = {1, 2};
  envelope.ciphertext = {255, 0};
  EXPECT_EQ(json::write_compact(envelope.to_json()),
            R"({"format_version":1,"envelope_id":"6f1c9a52-3b7e-4d21-9a0c-1e2f3a4b5c6d",)"
            R"("algorithm":"xchacha20-poly1305","key_id":"0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3",)"
            R"("created_at":"2024-05-01T12:00:00Z","nonce":[1,2],"ciphertext":[255,0]})");

  envelope.expires_at = at("2024-06-01T00:00:00Z");
  envelope.associated_data = kPurpose;
  EXPECT_EQ(json::write_compact(envelope.to_json()),
            R"({"format_version":1,"envelope_id":"6f1c9a52-3b7e-4d21-9a0c-1e2f3a4b5c6d",)"
            R"("algorithm":"xchacha20-poly1305","key_id":"0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3",)"
            R"("created_at":"2024-05-01T12:00:00Z","expires_at":"2024-06-01T00:00:00Z",)"
            R"("associated_data":["product:corvane","purpose:test"],"nonce":[1,2],)"
            R"("ciphertext":[255,0]})");
}

// write_pretty adds white space and line breaks, which the reader must ignore for the envelope to
// compare equal and still open.
TEST(EncryptedEnvelopeTest, ReadsBackWhatItWroteAndStillOpens) {
  const struct {
    const char* label;
    std::optional<Timestamp> expires_at;
    std::vector<std::string> associated_data;
  } cases[] = {
      {"nothing optional", std::nullopt, {}},
      {"everything", at("2024-06-01T00:00:00Z"), kPurpose},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    test_support::CountingIdSource ids;
    auto sealed = EncryptedEnvelope::seal(bytes_of_text("the secret"), counting_key(),
                                          ids.next<KeyId>(), at("2024-05-01T12:00:00Z"),
                                          c.expires_at, c.associated_data, ids);
    ASSERT_TRUE(sealed.has_value()) << sealed.error().message();
    const json::Document document = parse(json::write_pretty(sealed->to_json()));
    auto read = EncryptedEnvelope::from_json(document.root());
    ASSERT_TRUE(read.has_value()) << read.error().message();
    EXPECT_EQ(*read, *sealed);
    auto opened = read->open(counting_key(), at("2024-05-01T12:00:00Z"), c.associated_data);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    EXPECT_EQ(plaintext_of(*opened), bytes_of_text("the secret"));
  }
}

// The reader ignores member order and unknown members. It accepts null for expires_at, a key id in
// upper case without hyphens, and an offset time equal to the expected instant. An array of the
// nine values in the written order reads the same. expected leaves format version and algorithm at
// their defaults, which match the values read.
TEST(EncryptedEnvelopeTest, ReadsOtherSpellingsOfTheSameEnvelope) {
  const struct {
    const char* label;
    std::string json;
  } cases[] = {
      {"members reordered, unknown member, null expiry",
       R"({"ciphertext":[9],"nonce":[8],"extra":{"x":1},"expires_at":null,)"
       R"("created_at":"2024-05-01T14:00:00+02:00","key_id":"0A1B2C3D4E5F4A6B8C7D8E9FA0B1C2D3",)"
       R"("algorithm":"xchacha20-poly1305","envelope_id":"6f1c9a52-3b7e-4d21-9a0c-1e2f3a4b5c6d",)"
       R"("format_version":1})"},
      {"array of the nine values",
       R"([1,"6f1c9a52-3b7e-4d21-9a0c-1e2f3a4b5c6d","xchacha20-poly1305",)"
       R"("0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3","2024-05-01T12:00:00Z",null,[],[8],[9]])"},
  };
  EncryptedEnvelope expected;
  expected.envelope_id = EnvelopeId::parse("6f1c9a52-3b7e-4d21-9a0c-1e2f3a4b5c6d").value();
  expected.key_id = KeyId::parse("0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3").value();
  expected.created_at = at("2024-05-01T12:00:00Z");
  expected.nonce = {8};
  expected.ciphertext = {9};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const json::Document document = parse(c.json);
    auto read = EncryptedEnvelope::from_json(document.root());
    ASSERT_TRUE(read.has_value()) << read.error().message();
    EXPECT_EQ(*read, expected);
  }
}

TEST(EncryptedEnvelopeTest, ReportsReaderFaults) {
  // Each row is a valid envelope with one member replaced; {} marks where.
  const std::string shape =
      R"({"format_version":1,"envelope_id":"6f1c9a52-3b7e-4d21-9a0c-1e2f3a4b5c6d",)"
      R"("algorithm":"xchacha20-poly1305","key_id":"0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3",)"
      R"("created_at":"2024-05-01T12:00:00Z",{}"nonce":[1,2]})";
  const struct {
    const char* label;
    std::string json;
    std::string message;
  } cases[] = {
      {"missing ciphertext", "", "missing field `ciphertext` at line 1 column 1"},
      {"repeated nonce", R"("nonce":[1],"ciphertext":[],)",
       "duplicate field `nonce` at line 1 column 219"},
      {"byte above 255", R"("ciphertext":[256],)",
       "invalid value: integer `256`, expected u8 at line 1 column 205"},
      {"null purpose list", R"("associated_data":null,"ciphertext":[],)",
       "invalid type: null, expected a sequence at line 1 column 209"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string text = shape;
    // find returns the placeholder because it is the first "{}" in shape: the opening brace is
    // followed by a quote, not a closing brace.
    text.replace(text.find("{}"), 2, c.json);
    const json::Document document = parse(text);
    auto read = EncryptedEnvelope::from_json(document.root());
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message(), c.message);
  }
}

// The algorithm is matched by name, and the error lists the only accepted name together with the
// position of the value.
TEST(EncryptedEnvelopeTest, RefusesAnUnknownAlgorithmName) {
  const json::Document document = parse(
      R"({"format_version":1,"envelope_id":"6f1c9a52-3b7e-4d21-9a0c-1e2f3a4b5c6d",)"
      R"("algorithm":"aes-256-gcm","key_id":"0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3",)"
      R"("created_at":"2024-05-01T12:00:00Z","nonce":[],"ciphertext":[]})");
  auto read = EncryptedEnvelope::from_json(document.root());
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message(),
            "unknown variant `aes-256-gcm`, expected `xchacha20-poly1305` at line 1 column 86");
}

// The format version reads as any 16-bit number, which open() then refuses
// unless it is 1; each byte of nonce and ciphertext reads from 0 to 255. One
// past either end is the reader's fault.
TEST(EncryptedEnvelopeTest, IntegerFieldsTakeTheirWholeRangeAndNothingPast) {
  const std::string shape =
      R"({"format_version":@version,"envelope_id":"6f1c9a52-3b7e-4d21-9a0c-1e2f3a4b5c6d",)"
      R"("algorithm":"xchacha20-poly1305","key_id":"0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3",)"
      R"("created_at":"2024-05-01T12:00:00Z","nonce":[@byte],"ciphertext":[@byte]})";
  const struct {
    const char* version;
    const char* byte;
    std::string outcome;  // the reader's message, or open()'s
  } cases[] = {
      {"0", "0", "unsupported contract version: 0 (supported 1..=1)"},
      {"65535", "255", "unsupported contract version: 65535 (supported 1..=1)"},
      {"1", "255", "decryption failed"},
      {"-1", "0", "invalid value: integer `-1`, expected u16 at line 1 column 19"},
      {"65536", "0", "invalid value: integer `65536`, expected u16 at line 1 column 19"},
      {"1", "-1", "invalid value: integer `-1`, expected u8 at line 1 column 200"},
      {"1", "256", "invalid value: integer `256`, expected u8 at line 1 column 200"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + c.byte);
    std::string text = shape;
    // @version is 8 characters and @byte is 5; the loop replaces @byte in both nonce and
    // ciphertext.
    text.replace(text.find("@version"), 8, c.version);
    while (text.find("@byte") != std::string::npos) text.replace(text.find("@byte"), 5, c.byte);
    const json::Document document = parse(text);
    auto read = EncryptedEnvelope::from_json(document.root());
    // A reader fault ends the row; otherwise the row's outcome is open's message.
    if (!read) {
      EXPECT_EQ(read.error().message(), c.outcome);
      continue;
    }
    // Empty expected texts match an envelope with none, so only the version and decryption checks
    // remain; with a 1-byte nonce, version 1 fails decryption.
    auto opened = read->open(counting_key(), at("2024-05-01T12:00:00Z"), {});
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().message(), c.outcome);
  }
}

}  // namespace
}  // namespace tessil_crypto
