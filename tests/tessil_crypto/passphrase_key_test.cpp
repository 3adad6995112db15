#include "tessil_crypto/passphrase_key.hpp"

#include <argon2.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tessil_crypto/hex.hpp"

namespace tessil_crypto {
namespace {

using Key = std::array<std::uint8_t, 32>;

constexpr std::string_view kPassphrase = "correct horse battery staple";
constexpr std::string_view kContext = "corvane/policy-signing-key-wrap/v1";

std::vector<std::uint8_t> salt_of(std::size_t length) {
  std::vector<std::uint8_t> salt(length);
  for (std::size_t i = 0; i < length; ++i) salt[i] = static_cast<std::uint8_t>(0xa0 + i);
  return salt;
}

// Argon2id from the reference library at the published settings, apart from
// the code under test.
Key reference_passphrase_key(std::string_view passphrase, std::span<const std::uint8_t> salt) {
  Key key{};
  EXPECT_EQ(argon2id_hash_raw(2, 19456, 1, passphrase.data(), passphrase.size(), salt.data(),
                              salt.size(), key.data(), key.size()),
            ARGON2_OK);
  return key;
}

// HKDF-SHA256 (RFC 5869) without salt, one output block, written out from
// the RFC with libsodium's streaming HMAC.
Key hkdf_sha256_without_salt(std::span<const std::uint8_t> input_key, std::string_view info) {
  EXPECT_GE(sodium_init(), 0);
  crypto_auth_hmacsha256_state state;
  Key pseudorandom_key{};
  // An absent salt is HashLen zero bytes; as an HMAC key that equals an empty key.
  const unsigned char no_salt = 0;
  crypto_auth_hmacsha256_init(&state, &no_salt, 0);
  crypto_auth_hmacsha256_update(&state, input_key.data(), input_key.size());
  crypto_auth_hmacsha256_final(&state, pseudorandom_key.data());
  Key output{};
  const unsigned char counter = 1;
  crypto_auth_hmacsha256_init(&state, pseudorandom_key.data(), pseudorandom_key.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(info.data()),
                                info.size());
  crypto_auth_hmacsha256_update(&state, &counter, 1);
  crypto_auth_hmacsha256_final(&state, output.data());
  return output;
}

TEST(HkdfReferenceTest, MatchesRfc5869TestCase3) {
  // RFC 5869 A.3: no salt, no info; the first 32 bytes of OKM.
  const std::vector<std::uint8_t> input_key(22, 0x0b);
  EXPECT_EQ(to_hex(hkdf_sha256_without_salt(input_key, "")),
            "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d");
}

// 16-byte salts go through libsodium, the others through the reference
// library; both must give the reference result.
TEST(PassphraseKeyTest, IsArgon2idAtTheFixedSettingsForEverySaltLength) {
  const struct {
    const char* label;
    std::string_view passphrase;
    std::size_t salt_length;
  } cases[] = {
      {"16-byte salt", kPassphrase, 16},
      {"8-byte salt", kPassphrase, 8},
      {"24-byte salt", kPassphrase, 24},
      {"empty passphrase", "", 16},
      {"empty passphrase, 8-byte salt", "", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<std::uint8_t> salt = salt_of(c.salt_length);
    auto key = derive_passphrase_key(c.passphrase, salt);
    ASSERT_TRUE(key.has_value()) << key.error().message();
    EXPECT_EQ(key->bytes(), reference_passphrase_key(c.passphrase, salt));
  }
}

TEST(PassphraseKeyTest, RefusesSaltsShorterThanEightBytes) {
  for (const std::size_t length : {std::size_t{7}, std::size_t{0}}) {
    SCOPED_TRACE(length);
    auto key = derive_passphrase_key(kPassphrase, salt_of(length));
    ASSERT_FALSE(key.has_value());
    EXPECT_EQ(key.error().kind(), KeyErrorKind::PassphraseKeyDerivation);
    EXPECT_EQ(key.error().message(), "passphrase key derivation failed: salt is too short");
  }
}

TEST(PassphraseKeyTest, WrapKeyIsHkdfSha256WithoutSaltUnderTheContext) {
  auto passphrase_key = derive_passphrase_key(kPassphrase, salt_of(16));
  ASSERT_TRUE(passphrase_key.has_value()) << passphrase_key.error().message();
  for (const std::string_view context : {kContext, std::string_view()}) {
    SCOPED_TRACE(context);
    auto wrap_key = derive_wrap_key(*passphrase_key, context);
    ASSERT_TRUE(wrap_key.has_value()) << wrap_key.error().message();
    EXPECT_EQ(wrap_key->bytes(), hkdf_sha256_without_salt(passphrase_key->bytes(), context));
  }
}

TEST(PassphraseKeyTest, NewSaltsAreSixteenRandomBytes) {
  const auto first = new_passphrase_salt();
  const auto second = new_passphrase_salt();
  ASSERT_TRUE(first.has_value()) << first.error().message();
  ASSERT_TRUE(second.has_value()) << second.error().message();
  EXPECT_EQ(first->size(), 16u);
  EXPECT_NE(*first, *second);
}

}  // namespace
}  // namespace tessil_crypto
