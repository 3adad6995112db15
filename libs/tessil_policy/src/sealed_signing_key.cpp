#include "tessil_policy/sealed_signing_key.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "json/utf8.hpp"
#include "json/writer.hpp"
#include "tessil_crypto/hex.hpp"
#include "tessil_crypto/passphrase_key.hpp"
#include "tessil_crypto/secret.hpp"
#include "tessil_error/try.hpp"

namespace tessil_policy {

using tessil_contracts::KeyId;
using tessil_contracts::Timestamp;
using tessil_crypto::DerivedKey;
using tessil_crypto::EncryptedEnvelope;
using tessil_crypto::SigningKey;

namespace {

const std::vector<std::string>& associated_data() {
  static const std::vector<std::string> texts = {"product:corvane", "purpose:policy-signing-key"};
  return texts;
}

std::expected<DerivedKey, SealedKeyError> derive_key(std::string_view passphrase,
                                                     std::span<const std::uint8_t> salt) {
  auto passphrase_key = tessil_crypto::derive_passphrase_key(passphrase, salt);
  if (!passphrase_key) {
    return std::unexpected(SealedKeyError::key_derivation(passphrase_key.error().message()));
  }
  auto wrap_key = tessil_crypto::derive_wrap_key(*passphrase_key, kSigningKeyWrapContext);
  if (!wrap_key) return std::unexpected(SealedKeyError::key_derivation(wrap_key.error().message()));
  return std::move(*wrap_key);
}

}  // namespace

json::Value SealedSigningKey::to_json() const {
  json::Object object;
  object.add("kdf_salt_hex", json::Value(kdf_salt_hex));
  object.add("sealed", sealed.to_json());
  return json::Value(std::move(object));
}

json::Result<SealedSigningKey> SealedSigningKey::from_json(json::Element element) {
  enum Field : std::size_t { kKdfSaltHex, kSealed, kFieldCount };
  static constexpr auto kKeys = std::to_array<std::string_view>({"kdf_salt_hex", "sealed"});
  static_assert(kKeys.size() == kFieldCount);
  const json::Fields fields = TRY(json::Fields::read(element, "SealedSigningKey", kKeys));
  auto kdf_salt_hex = TRY(json::read_string(TRY(fields.required(kKdfSaltHex))));
  auto sealed = TRY(EncryptedEnvelope::from_json(TRY(fields.required(kSealed))));
  return SealedSigningKey{std::move(kdf_salt_hex), std::move(sealed)};
}

std::string sealed_signing_key_file_text(const SealedSigningKey& record) {
  return json::write_pretty(record.to_json());
}

json::Result<SealedSigningKey> parse_sealed_signing_key(std::string text) {
  return json::read_document(std::move(text), SealedSigningKey::from_json);
}

std::expected<std::vector<std::uint8_t>, SealedKeyError> decode_salt_hex(std::string_view text) {
  // Text that is not UTF-8 has no white space we could recognise; its bytes
  // then fail as digits.
  const std::string_view digits = json::utf8::trim_white_space(text);
  if (digits.size() % 2 != 0) {
    return std::unexpected(SealedKeyError::salt_hex_length(digits.size()));
  }
  std::vector<std::uint8_t> salt(digits.size() / 2);
  const auto decoded = tessil_crypto::decode_hex(digits, salt);
  if (!decoded) {
    switch (decoded.error().kind) {
      case tessil_crypto::HexFaultKind::SplitCharacter:
        return std::unexpected(SealedKeyError::salt_hex_split_character());
      case tessil_crypto::HexFaultKind::NotHexDigits:
        return std::unexpected(SealedKeyError::salt_hex_digit());
    }
  }
  return salt;
}

std::expected<EncryptedEnvelope, SealedKeyError> seal_signing_key(
    const SigningKey& key, std::string_view passphrase, std::span<const std::uint8_t> salt,
    Timestamp now, tessil_contracts::IdSource& ids) {
  const DerivedKey wrap_key = TRY(derive_key(passphrase, salt));
  const KeyId key_id = ids.next<KeyId>();
  // The seed is read in place from the key, so no copy of it is left to wipe.
  auto sealed = EncryptedEnvelope::seal(key.seed_bytes(), wrap_key.bytes(), key_id, now,
                                        std::nullopt, associated_data(), ids);
  if (!sealed) return std::unexpected(SealedKeyError::sealing(sealed.error().message()));
  return std::move(*sealed);
}

std::expected<SigningKey, SealedKeyError> unseal_signing_key(const EncryptedEnvelope& sealed,
                                                             std::string_view passphrase,
                                                             std::span<const std::uint8_t> salt,
                                                             Timestamp now) {
  // Deriving the key loads libsodium, so opening cannot fail for want of it.
  const DerivedKey wrap_key = TRY(derive_key(passphrase, salt));
  const auto plaintext = sealed.open(wrap_key.bytes(), now, associated_data());
  if (!plaintext) return std::unexpected(SealedKeyError::unlock());
  tessil_crypto::SecretBytes<32> seed;
  if (plaintext->size() != seed.bytes().size()) {
    return std::unexpected(SealedKeyError::corrupt_key_material());
  }
  std::ranges::copy(plaintext->bytes(), seed.bytes().begin());
  auto key = SigningKey::from_bytes(seed.bytes());
  if (!key) return std::unexpected(SealedKeyError::library_unavailable(key.error().message()));
  return std::move(*key);
}

std::expected<SealedSigningKey, SealedKeyError> new_sealed_signing_key(
    const SigningKey& key, std::string_view passphrase, Timestamp now,
    tessil_contracts::IdSource& ids) {
  const auto salt = tessil_crypto::new_passphrase_salt();
  if (!salt) return std::unexpected(SealedKeyError::library_unavailable(salt.error().message()));
  auto sealed = TRY(seal_signing_key(key, passphrase, *salt, now, ids));
  return SealedSigningKey{tessil_crypto::to_hex(*salt), std::move(sealed)};
}

std::expected<SigningKey, SealedKeyError> open_sealed_signing_key(const SealedSigningKey& record,
                                                                  std::string_view passphrase,
                                                                  Timestamp now) {
  const std::vector<std::uint8_t> salt = TRY(decode_salt_hex(record.kdf_salt_hex));
  return unseal_signing_key(record.sealed, passphrase, salt, now);
}

}  // namespace tessil_policy
