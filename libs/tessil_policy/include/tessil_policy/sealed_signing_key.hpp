#pragma once
// The sealed ruleset-signing key: an Ed25519 seed kept at rest only encrypted,
// under a key derived from a passphrase. Argon2id turns the passphrase and a
// salt into a passphrase key and HKDF-SHA256, under the context
// kSigningKeyWrapContext, turns that into the wrap key (passphrase_key.hpp);
// the seed is sealed into an encrypted envelope whose associated data is
// "product:corvane", "purpose:policy-signing-key". Changing either text
// derives or demands something else, and existing key files would no longer
// open.
//
// Derived keys and the decrypted seed are overwritten with zeros on every path.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/document.hpp"
#include "json/record.hpp"
#include "json/value.hpp"
#include "tessil_contracts/id_source.hpp"
#include "tessil_contracts/timestamp.hpp"
#include "tessil_crypto/encrypted_envelope.hpp"
#include "tessil_crypto/keys.hpp"
#include "tessil_policy/sealed_key_error.hpp"

namespace tessil_policy {

// The HKDF info of the signing key's wrap key.
inline constexpr std::string_view kSigningKeyWrapContext = "corvane/policy-signing-key-wrap/v1";

// The key file's record. JSON form: kdf_salt_hex, then sealed; reading takes
// the members in any order and ignores unknown ones.
struct SealedSigningKey {
  // The Argon2id salt as hexadecimal digits; 32 lower-case digits when made here.
  std::string kdf_salt_hex;
  tessil_crypto::EncryptedEnvelope sealed;

  json::Value to_json() const;
  // Faults are the reader's ("missing field `sealed`") at their position.
  [[nodiscard]] static json::Result<SealedSigningKey> from_json(json::Element element);

  friend bool operator==(const SealedSigningKey&, const SealedSigningKey&) = default;
};

// The key file's text: JSON indented by two spaces per level, one member or
// array element per line, no line break after the closing brace.
std::string sealed_signing_key_file_text(const SealedSigningKey& record);

// Parses a key file's text. Faults are the JSON reader's, with their position
// ("missing field `sealed` at line 1 column 1").
[[nodiscard]] json::Result<SealedSigningKey> parse_sealed_signing_key(std::string text);

// Decodes a kdf_salt_hex text: white space at both ends is ignored and digits
// of either case are accepted. Fails with SaltHexLength for an odd number of
// bytes, SaltHexSplitCharacter for a pair of bytes that cuts through a
// multi-byte character, SaltHexDigit for a pair that is not two hexadecimal
// digits. An empty text gives no bytes.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, SealedKeyError> decode_salt_hex(
    std::string_view text);

// Seals the seed of `key` under `passphrase` (its UTF-8 bytes) and `salt`,
// recording `now` as the creation time, a key id and then an envelope id from
// `ids`, and no expiry. Fails with KeyDerivation when a key cannot be derived
// ("passphrase key derivation failed: salt is too short" for a salt under 8
// bytes), or Sealing when the envelope refuses the seed.
[[nodiscard]] std::expected<tessil_crypto::EncryptedEnvelope, SealedKeyError> seal_signing_key(
    const tessil_crypto::SigningKey& key, std::string_view passphrase,
    std::span<const std::uint8_t> salt, tessil_contracts::Timestamp now,
    tessil_contracts::IdSource& ids);

// Recovers the signing key sealed in `sealed`. Fails with KeyDerivation as
// seal_signing_key does (a libsodium that cannot be loaded included); with
// Unlock for every failure to open the envelope (telling a wrong passphrase
// from a damaged file would only help someone guessing passphrases); with
// CorruptKeyMaterial when it holds other than 32 bytes.
[[nodiscard]] std::expected<tessil_crypto::SigningKey, SealedKeyError> unseal_signing_key(
    const tessil_crypto::EncryptedEnvelope& sealed, std::string_view passphrase,
    std::span<const std::uint8_t> salt, tessil_contracts::Timestamp now);

// Seals `key` under a fresh random salt into a whole key-file record, with
// its ids taken as seal_signing_key takes them. Fails with LibraryUnavailable
// when libsodium cannot be loaded, then as seal_signing_key does.
[[nodiscard]] std::expected<SealedSigningKey, SealedKeyError> new_sealed_signing_key(
    const tessil_crypto::SigningKey& key, std::string_view passphrase,
    tessil_contracts::Timestamp now, tessil_contracts::IdSource& ids);

// Decodes the record's salt and unseals its key. Fails as decode_salt_hex,
// then as unseal_signing_key does.
[[nodiscard]] std::expected<tessil_crypto::SigningKey, SealedKeyError> open_sealed_signing_key(
    const SealedSigningKey& record, std::string_view passphrase, tessil_contracts::Timestamp now);

}  // namespace tessil_policy
