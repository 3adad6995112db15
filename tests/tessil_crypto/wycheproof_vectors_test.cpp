// Wycheproof's Ed25519 and XChaCha20-Poly1305 vectors (tests/tessil_crypto/
// vectors, Apache-2.0, the licence beside them), every one of them run through
// the library's own keys, signatures and envelopes.

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/document.hpp"
#include "tessil_crypto/encrypted_envelope.hpp"
#include "tessil_crypto/hex.hpp"
#include "tessil_crypto/keys.hpp"
#include "tessil_crypto/signature.hpp"
#include "test_support/temp_dir.hpp"

namespace tessil_crypto {
namespace {

using tessil_contracts::EnvelopeId;
using tessil_contracts::KeyId;
using tessil_contracts::Timestamp;

json::Document load(std::string_view name) {
  const std::string path = std::string(TESSIL_VECTORS_DIR) + "/" + std::string(name);
  auto document = json::Document::parse(test_support::TempDir::read(path));
  EXPECT_TRUE(document.has_value()) << path << ": " << document.error().message();
  return std::move(document).value();
}

// The member `key` of an object; a file without it fails the test.
json::Element member(json::Element object, std::string_view key) {
  for (std::size_t i = 0; i < object.size(); ++i) {
    if (object.member(i).key() == key) return object.member(i).value();
  }
  ADD_FAILURE() << "no member " << key << " at " << object.source_text().substr(0, 40);
  return object;
}

std::string_view text(json::Element object, std::string_view key) {
  return member(object, key).as_string();
}

std::vector<std::uint8_t> hex_bytes(std::string_view hex) {
  EXPECT_EQ(hex.size() % 2, 0u) << hex;
  std::vector<std::uint8_t> out(hex.size() / 2);
  EXPECT_TRUE(decode_hex(hex.substr(0, 2 * out.size()), out).has_value()) << hex;
  return out;
}

// Calls visit(group, vector) for every vector of the file, in file order, and
// checks that the file holds as many as it says.
template <typename Visit>
void for_each_vector(json::Element root, Visit visit) {
  const json::Element groups = member(root, "testGroups");
  std::size_t count = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const json::Element tests = member(groups.element(g), "tests");
    for (std::size_t t = 0; t < tests.size(); ++t, ++count)
      visit(groups.element(g), tests.element(t));
  }
  EXPECT_EQ(count, member(root, "numberOfTests").as_unsigned());
}

std::string trace_of(json::Element vector) {
  return "tcId " + std::to_string(member(vector, "tcId").as_unsigned()) + ": " +
         std::string(text(vector, "comment"));
}

struct Tally {
  std::size_t accepted = 0;
  std::size_t refused = 0;
};

// Where the library's Ed25519 path stops a vector, if it does.
enum class Ed25519Outcome { KeyRefused, SignatureUnread, SignatureRefused, Accepted };

// Ed25519 as the library does it: the key through VerifyingKey::from_bytes
// (its own point decoding), the signature through Signature::from_hex
// (anything but 64 bytes is no signature), then verify_bytes.
Ed25519Outcome ed25519_outcome(std::string_view public_key_hex, std::string_view signature_hex,
                               std::span<const std::uint8_t> message) {
  std::array<std::uint8_t, 32> key_bytes{};
  EXPECT_EQ(public_key_hex.size(), 2 * key_bytes.size());
  if (public_key_hex.size() != 2 * key_bytes.size() ||
      !decode_hex(public_key_hex, key_bytes).has_value()) {
    return Ed25519Outcome::KeyRefused;
  }
  const auto key = VerifyingKey::from_bytes(key_bytes);
  if (!key) return Ed25519Outcome::KeyRefused;
  const auto signature = Signature::from_hex(signature_hex);
  if (!signature) return Ed25519Outcome::SignatureUnread;
  if (!key->verify_bytes(message, *signature)) return Ed25519Outcome::SignatureRefused;
  return Ed25519Outcome::Accepted;
}

// "valid" vectors are accepted and "invalid" ones refused; the files hold no
// "acceptable" vector, and one appearing would fail the test until its
// outcome is recorded here.
TEST(WycheproofVectorsTest, Ed25519) {
  const json::Document document = load("wycheproof_ed25519_test.json");
  Tally tally;
  std::size_t keys_refused = 0;
  std::size_t signatures_unread = 0;
  for_each_vector(document.root(), [&](json::Element group, json::Element vector) {
    SCOPED_TRACE(trace_of(vector));
    const std::string_view result = text(vector, "result");
    const Ed25519Outcome outcome =
        ed25519_outcome(text(member(group, "publicKey"), "pk"), text(vector, "sig"),
                        hex_bytes(text(vector, "msg")));
    keys_refused += outcome == Ed25519Outcome::KeyRefused ? 1 : 0;
    signatures_unread += outcome == Ed25519Outcome::SignatureUnread ? 1 : 0;
    const bool accepted = outcome == Ed25519Outcome::Accepted;
    ++(accepted ? tally.accepted : tally.refused);
    if (result == "valid") {
      EXPECT_TRUE(accepted);
    } else if (result == "invalid") {
      EXPECT_FALSE(accepted);
    } else {
      ADD_FAILURE() << "unexpected result " << result << ", accepted: " << accepted;
    }
  });
  EXPECT_EQ(tally.accepted, 88u);
  EXPECT_EQ(tally.refused, 63u);
  // Every key of the file is a point of the curve, and the library's own
  // decoding takes them all; the 12 signatures that are not 64 bytes stop at
  // reading, the other 51 invalid ones at verification.
  EXPECT_EQ(keys_refused, 0u);
  EXPECT_EQ(signatures_unread, 12u);
}

// The envelope authenticates its own canonical header, never caller-chosen
// bytes, and draws its own nonce when sealing; the library has no lower
// function taking a key, nonce and associated data. So each vector is opened
// twice through EncryptedEnvelope::open, with the vector's key and nonce:
//  - as given, ciphertext and tag: refused, every vector, since its tag binds
//    the vector's associated data and not the header (and 9 nonces are not 24
//    bytes);
//  - for valid vectors, the vector's ciphertext with the tag recomputed over
//    the header by libsodium directly (the ciphertext itself does not depend
//    on the associated data, which the recomputation confirms): it opens to
//    the vector's message.
// Invalid vectors differ from valid ones only in their tag or nonce size, so
// retagging them would prove nothing.
constexpr std::string_view kHeader = R"({"algorithm":"xchacha20-poly1305","associated_data":[],)"
                                     R"("created_at":"2024-05-01T12:00:00Z",)"
                                     R"("envelope_id":"6f1c9a52-3b7e-4d21-9a0c-1e2f3a4b5c6d",)"
                                     R"("expires_at":null,"format_version":1,)"
                                     R"("key_id":"0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3"})";

EncryptedEnvelope envelope_of(std::vector<std::uint8_t> nonce,
                              std::vector<std::uint8_t> ciphertext) {
  EncryptedEnvelope envelope;
  envelope.envelope_id = EnvelopeId::parse("6f1c9a52-3b7e-4d21-9a0c-1e2f3a4b5c6d").value();
  envelope.key_id = KeyId::parse("0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3").value();
  envelope.created_at = Timestamp::from_str("2024-05-01T12:00:00Z").value();
  envelope.nonce = std::move(nonce);
  envelope.ciphertext = std::move(ciphertext);
  return envelope;
}

TEST(WycheproofVectorsTest, XChaCha20Poly1305) {
  const json::Document document = load("wycheproof_xchacha20_poly1305_test.json");
  const Timestamp now = Timestamp::from_str("2024-05-01T12:00:00Z").value();
  ASSERT_GE(sodium_init(), 0);
  Tally as_given;
  Tally retagged;
  std::size_t valid = 0;
  std::size_t invalid = 0;
  for_each_vector(document.root(), [&](json::Element, json::Element vector) {
    SCOPED_TRACE(trace_of(vector));
    const std::string_view result = text(vector, "result");
    std::array<std::uint8_t, EncryptedEnvelope::kKeyBytes> key{};
    const std::vector<std::uint8_t> key_bytes = hex_bytes(text(vector, "key"));
    ASSERT_EQ(key_bytes.size(), key.size());
    std::copy(key_bytes.begin(), key_bytes.end(), key.begin());
    const std::vector<std::uint8_t> nonce = hex_bytes(text(vector, "iv"));
    const std::vector<std::uint8_t> message = hex_bytes(text(vector, "msg"));
    const std::vector<std::uint8_t> ciphertext = hex_bytes(text(vector, "ct"));
    std::vector<std::uint8_t> sealed = ciphertext;
    for (std::uint8_t byte : hex_bytes(text(vector, "tag"))) sealed.push_back(byte);

    const auto opened = envelope_of(nonce, sealed).open(key, now, {});
    ++(opened ? as_given.accepted : as_given.refused);
    if (opened) {
      ADD_FAILURE() << "opened with the vector's tag";
    } else {
      EXPECT_EQ(opened.error().message(), tessil_error::CoreError::decryption_failed().message());
    }

    if (result == "invalid") {
      ++invalid;
      return;
    }
    ASSERT_EQ(result, "valid");
    ++valid;
    ASSERT_EQ(nonce.size(), EncryptedEnvelope::kNonceBytes);
    std::vector<std::uint8_t> retag(message.size() + EncryptedEnvelope::kTagBytes);
    ASSERT_EQ(crypto_aead_xchacha20poly1305_ietf_encrypt(
                  retag.data(), nullptr, message.data(), message.size(),
                  reinterpret_cast<const unsigned char*>(kHeader.data()), kHeader.size(), nullptr,
                  nonce.data(), key.data()),
              0);
    EXPECT_TRUE(std::equal(ciphertext.begin(), ciphertext.end(), retag.begin()));
    std::copy(ciphertext.begin(), ciphertext.end(), retag.begin());

    const auto reopened = envelope_of(nonce, retag).open(key, now, {});
    ++(reopened ? retagged.accepted : retagged.refused);
    ASSERT_TRUE(reopened.has_value()) << reopened.error().message();
    EXPECT_EQ(std::vector<std::uint8_t>(reopened->bytes().begin(), reopened->bytes().end()),
              message);
  });
  EXPECT_EQ(valid, 246u);
  EXPECT_EQ(invalid, 69u);
  EXPECT_EQ(as_given.accepted, 0u);
  EXPECT_EQ(as_given.refused, 315u);
  EXPECT_EQ(retagged.accepted, 246u);
  EXPECT_EQ(retagged.refused, 0u);
}

}  // namespace
}  // namespace tessil_crypto
