// Wycheproof's Ed25519 and XChaCha20-Poly1305 vectors (tests/tessil_crypto/
// vectors, Apache-2.0, the licence beside them), every one of them run through
// the library's own keys, signatures and AEAD.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "aead.hpp"
#include "json/document.hpp"
#include "tessil_crypto/hex.hpp"
#include "tessil_crypto/keys.hpp"
#include "tessil_crypto/signature.hpp"
#include "test_support/temp_dir.hpp"

namespace tessil_crypto {
namespace {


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

// Through the library's AEAD, the code every encrypted envelope runs: valid
// vectors decrypt to their message and encrypt to their ciphertext and tag;
// invalid ones (a changed tag, or a nonce that is not 24 bytes) are refused.
TEST(WycheproofVectorsTest, XChaCha20Poly1305) {
  const json::Document document = load("wycheproof_xchacha20_poly1305_test.json");
  const auto sodium = load_sodium();
  ASSERT_TRUE(sodium.has_value()) << sodium.error().message();
  Tally tally;
  for_each_vector(document.root(), [&](json::Element, json::Element vector) {
    SCOPED_TRACE(trace_of(vector));
    const std::string_view result = text(vector, "result");
    ASSERT_TRUE(result == "valid" || result == "invalid") << result;
    std::array<std::uint8_t, kAeadKeyBytes> key{};
    const std::vector<std::uint8_t> key_bytes = hex_bytes(text(vector, "key"));
    ASSERT_EQ(key_bytes.size(), key.size());
    std::copy(key_bytes.begin(), key_bytes.end(), key.begin());
    const std::vector<std::uint8_t> nonce = hex_bytes(text(vector, "iv"));
    const std::vector<std::uint8_t> associated_data = hex_bytes(text(vector, "aad"));
    const std::vector<std::uint8_t> message = hex_bytes(text(vector, "msg"));
    std::vector<std::uint8_t> sealed = hex_bytes(text(vector, "ct"));
    for (std::uint8_t byte : hex_bytes(text(vector, "tag"))) sealed.push_back(byte);

    std::vector<std::uint8_t> opened(sealed.size() >= kAeadTagBytes ? sealed.size() - kAeadTagBytes : 0);
    const bool accepted = aead_decrypt(**sodium, sealed, associated_data, nonce, key, opened);
    ++(accepted ? tally.accepted : tally.refused);
    EXPECT_EQ(accepted, result == "valid");
    if (result != "valid") return;
    EXPECT_EQ(opened, message);
    std::vector<std::uint8_t> resealed;
    ASSERT_TRUE(aead_encrypt(**sodium, message, associated_data, nonce, key, resealed));
    EXPECT_EQ(resealed, sealed);
  });
  EXPECT_EQ(tally.accepted, 246u);
  EXPECT_EQ(tally.refused, 69u);
}

}  // namespace
}  // namespace tessil_crypto
