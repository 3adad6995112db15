#include "sealed_key.hpp"

#include <argon2.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "json/utf8.hpp"
#include "json/writer.hpp"
#include "tessil_crypto/hex.hpp"
#include "tessil_crypto/secret.hpp"
#include "tessil_crypto/sodium_ready.hpp"
#include "tessil_error/try.hpp"

namespace corvanectl {

using tessil_contracts::KeyId;
using tessil_contracts::Timestamp;
using tessil_crypto::EncryptedEnvelope;
using tessil_crypto::SigningKey;

namespace {

constexpr std::uint32_t kArgonIterations = 2;
constexpr std::uint32_t kArgonMemoryKiB = 19456;
constexpr std::uint32_t kArgonLanes = 1;
constexpr std::size_t kSaltBytes = 16;
constexpr std::string_view kWrapContext = "corvane/policy-signing-key-wrap/v1";

const std::string kUnlockFailed =
    "could not unlock the ruleset-signing key — wrong passphrase, or a corrupted/tampered "
    "key file";

static_assert(kSaltBytes == crypto_pwhash_SALTBYTES);
static_assert(crypto_auth_hmacsha256_BYTES == EncryptedEnvelope::kKeyBytes);
static_assert(crypto_auth_hmacsha256_KEYBYTES == EncryptedEnvelope::kKeyBytes);

const std::vector<std::string>& associated_data() {
  static const std::vector<std::string> texts = {"product:corvane", "purpose:policy-signing-key"};
  return texts;
}

// A derived key or a seed.
using SecretKey = tessil_crypto::SecretBytes<32>;

// libargon2's texts are sentences ("Salt is too short"); shown after a colon
// they start in lower case.
std::string argon2_failure(int code) {
  std::string reason = argon2_error_message(code);
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] += 'a' - 'A';
  return "passphrase key derivation failed: " + reason;
}

// Argon2id over the passphrase and salt. Salts of 16 bytes (every salt made
// here) go through libsodium's vectorised code; a hand-made file may carry
// any other salt of 8 bytes or more, which only the reference library takes.
std::expected<SecretKey, std::string> derive_passphrase_key(std::string_view passphrase,
                                                            std::span<const std::uint8_t> salt) {
  // The reference library takes 32-bit lengths; a longer input must be
  // refused, never silently cut.
  if (passphrase.size() > ARGON2_MAX_PWD_LENGTH) {
    return std::unexpected(argon2_failure(ARGON2_PWD_TOO_LONG));
  }
  if (salt.size() > ARGON2_MAX_SALT_LENGTH) {
    return std::unexpected(argon2_failure(ARGON2_SALT_TOO_LONG));
  }
  // An empty view may carry a null pointer, which the libraries need not accept
  // for a password. A null salt is fine: it is refused for its length.
  static const char empty = 0;
  const char* password = passphrase.empty() ? &empty : passphrase.data();
  SecretKey key;
  if (salt.size() == kSaltBytes) {
    tessil_crypto::ensure_sodium_ready();
    if (crypto_pwhash(key.bytes().data(), key.bytes().size(), password, passphrase.size(),
                      salt.data(), kArgonIterations, std::size_t{kArgonMemoryKiB} * 1024,
                      crypto_pwhash_ALG_ARGON2ID13) != 0) {
      // With these fixed settings libsodium fails only when it cannot get the memory.
      return std::unexpected(argon2_failure(ARGON2_MEMORY_ALLOCATION_ERROR));
    }
    return key;
  }
  const int code =
      argon2id_hash_raw(kArgonIterations, kArgonMemoryKiB, kArgonLanes, password, passphrase.size(),
                        salt.data(), salt.size(), key.bytes().data(), key.bytes().size());
  if (code != ARGON2_OK) return std::unexpected(argon2_failure(code));
  return key;
}

// HKDF-SHA256 (RFC 5869) with no salt: extract under 32 zero bytes, then one
// expand block, since the output is exactly one hash long.
std::expected<SecretKey, std::string> derive_wrap_key(const SecretKey& passphrase_key) {
  tessil_crypto::ensure_sodium_ready();
  const std::array<std::uint8_t, crypto_auth_hmacsha256_KEYBYTES> no_salt{};
  SecretKey pseudorandom_key;
  SecretKey wrap_key;
  std::vector<std::uint8_t> info(kWrapContext.begin(), kWrapContext.end());
  info.push_back(0x01);  // the block counter
  if (crypto_auth_hmacsha256(pseudorandom_key.bytes().data(), passphrase_key.bytes().data(),
                             passphrase_key.bytes().size(), no_salt.data()) != 0 ||
      crypto_auth_hmacsha256(wrap_key.bytes().data(), info.data(), info.size(),
                             pseudorandom_key.bytes().data()) != 0) {
    return std::unexpected(std::string("signing-key wrap key derivation failed"));
  }
  return wrap_key;
}

std::expected<SecretKey, std::string> derive_key(std::string_view passphrase,
                                                 std::span<const std::uint8_t> salt) {
  const SecretKey passphrase_key = TRY(derive_passphrase_key(passphrase, salt));
  return derive_wrap_key(passphrase_key);
}

}  // namespace

json::Value SealedSigningKey::to_json() const {
  json::Object object;
  object.add("kdf_salt_hex", json::Value(kdf_salt_hex));
  object.add("sealed", sealed.to_json());
  return json::Value(std::move(object));
}

json::Result<SealedSigningKey> SealedSigningKey::from_json(json::Element element) {
  static constexpr std::array<std::string_view, 2> kKeys = {"kdf_salt_hex", "sealed"};
  const json::Fields fields = TRY(json::Fields::read(element, "SealedSigningKey", kKeys));
  auto kdf_salt_hex = TRY(json::read_string(TRY(fields.required(0))));
  auto sealed = TRY(EncryptedEnvelope::from_json(TRY(fields.required(1))));
  return SealedSigningKey{std::move(kdf_salt_hex), std::move(sealed)};
}

std::string sealed_signing_key_file_text(const SealedSigningKey& record) {
  return json::write_pretty(record.to_json());
}

std::expected<SealedSigningKey, std::string> parse_sealed_signing_key(std::string text) {
  auto record = json::read_document(std::move(text), SealedSigningKey::from_json);
  if (!record) return std::unexpected(record.error().message());
  return std::move(*record);
}

std::expected<std::vector<std::uint8_t>, std::string> decode_salt_hex(std::string_view text) {
  // Text that is not UTF-8 has no white space we could recognise; its bytes
  // then fail as digits.
  const std::string_view digits = json::utf8::trim_white_space(text);
  if (digits.size() % 2 != 0) {
    return std::unexpected("invalid hex length: " + std::to_string(digits.size()));
  }
  std::vector<std::uint8_t> salt(digits.size() / 2);
  const auto decoded = tessil_crypto::decode_hex(digits, salt);
  if (!decoded) {
    switch (decoded.error().kind) {
      case tessil_crypto::HexFaultKind::SplitCharacter:
        return std::unexpected(std::string("invalid hex"));
      case tessil_crypto::HexFaultKind::NotHexDigits:
        return std::unexpected(std::string("invalid digit found in string"));
    }
  }
  return salt;
}

std::expected<EncryptedEnvelope, std::string> seal_signing_key(const SigningKey& key,
                                                               std::string_view passphrase,
                                                               std::span<const std::uint8_t> salt,
                                                               Timestamp now,
                                                               tessil_contracts::IdSource& ids) {
  const SecretKey wrap_key = TRY(derive_key(passphrase, salt));
  // The seed is read in place from the key, so no copy of it is left to wipe.
  auto sealed = EncryptedEnvelope::seal(key.seed_bytes(), wrap_key.bytes(), ids.next<KeyId>(), now,
                                        std::nullopt, associated_data(), ids);
  if (!sealed) return std::unexpected(sealed.error().message());
  return std::move(*sealed);
}

std::expected<SigningKey, std::string> unseal_signing_key(const EncryptedEnvelope& sealed,
                                                          std::string_view passphrase,
                                                          std::span<const std::uint8_t> salt,
                                                          Timestamp now) {
  const SecretKey wrap_key = TRY(derive_key(passphrase, salt));
  // Which check failed stays unsaid: telling a wrong passphrase from a
  // damaged file would only help someone guessing passphrases.
  const auto plaintext = sealed.open(wrap_key.bytes(), now, associated_data());
  if (!plaintext) return std::unexpected(kUnlockFailed);
  SecretKey seed;
  if (plaintext->size() != seed.bytes().size()) {
    return std::unexpected(std::string("corrupt signing key material"));
  }
  std::ranges::copy(plaintext->bytes(), seed.bytes().begin());
  return SigningKey::from_bytes(seed.bytes());
}

std::expected<SealedSigningKey, std::string> new_sealed_signing_key(const SigningKey& key,
                                                                    std::string_view passphrase,
                                                                    Timestamp now,
                                                                    tessil_contracts::IdSource& ids) {
  tessil_crypto::ensure_sodium_ready();
  std::array<std::uint8_t, kSaltBytes> salt{};
  randombytes_buf(salt.data(), salt.size());
  auto sealed = TRY(seal_signing_key(key, passphrase, salt, now, ids));
  return SealedSigningKey{tessil_crypto::to_hex(salt), std::move(sealed)};
}

std::expected<SigningKey, std::string> open_sealed_signing_key(const SealedSigningKey& record,
                                                               std::string_view passphrase,
                                                               Timestamp now) {
  const std::vector<std::uint8_t> salt = TRY(decode_salt_hex(record.kdf_salt_hex));
  return unseal_signing_key(record.sealed, passphrase, salt, now);
}

}  // namespace corvanectl
