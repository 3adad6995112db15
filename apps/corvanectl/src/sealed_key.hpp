#pragma once
// The sealed ruleset-signing key: an Ed25519 seed kept at rest only encrypted,
// under a key derived from a passphrase. Argon2id (19456 KiB, 2 passes, 1
// lane, 32 bytes) turns the passphrase and a salt into a passphrase key,
// HKDF-SHA256 (no salt, context "corvane/policy-signing-key-wrap/v1") turns
// that into the wrap key, and the seed is sealed into an encrypted envelope
// whose associated data is "product:corvane", "purpose:policy-signing-key".
// These settings are fixed forever: any other value derives another key, and
// existing key files would no longer open.
//
// A wrong passphrase and a damaged or tampered file give the same message, so
// the error says nothing about which it was. No error text ever holds the
// passphrase or any key material. Derived keys and the decrypted seed are
// overwritten with zeros on every path.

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

namespace corvanectl {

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

// Parses a key file's bytes. On failure, the JSON reader's message with its
// position ("missing field `sealed` at line 1 column 1").
[[nodiscard]] std::expected<SealedSigningKey, std::string> parse_sealed_signing_key(
    std::string text);

// Decodes a kdf_salt_hex text: white space at both ends is ignored and digits
// of either case are accepted. Errors: "invalid hex length: {n}" for an odd
// number of bytes n, "invalid hex" for a pair of bytes that cuts through a
// multi-byte character, "invalid digit found in string" for a pair that is
// not two hexadecimal digits. An empty text gives no bytes.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> decode_salt_hex(
    std::string_view text);

// Seals the seed of `key` under `passphrase` (its UTF-8 bytes) and `salt`,
// recording `now` as the creation time, a key id and then an envelope id from
// `ids`, and no expiry.
// Errors: "passphrase key derivation failed: {reason}" when Argon2id refuses
// its inputs ("salt is too short" for a salt under 8 bytes); "signing-key wrap
// key derivation failed"; the core error's text when sealing fails.
[[nodiscard]] std::expected<tessil_crypto::EncryptedEnvelope, std::string> seal_signing_key(
    const tessil_crypto::SigningKey& key, std::string_view passphrase,
    std::span<const std::uint8_t> salt, tessil_contracts::Timestamp now,
    tessil_contracts::IdSource& ids);

// Recovers the signing key sealed in `sealed`. Errors: the two derivation
// texts of seal_signing_key; "could not unlock the ruleset-signing key — wrong
// passphrase, or a corrupted/tampered key file" for every failure to open the
// envelope; "corrupt signing key material" when it holds other than 32 bytes.
[[nodiscard]] std::expected<tessil_crypto::SigningKey, std::string> unseal_signing_key(
    const tessil_crypto::EncryptedEnvelope& sealed, std::string_view passphrase,
    std::span<const std::uint8_t> salt, tessil_contracts::Timestamp now);

// Seals `key` under a fresh 16-byte random salt into a whole key-file record.
// Errors as seal_signing_key.
[[nodiscard]] std::expected<SealedSigningKey, std::string> new_sealed_signing_key(
    const tessil_crypto::SigningKey& key, std::string_view passphrase,
    tessil_contracts::Timestamp now, tessil_contracts::IdSource& ids);

// Decodes the record's salt and unseals its key. Errors as decode_salt_hex,
// then as unseal_signing_key.
[[nodiscard]] std::expected<tessil_crypto::SigningKey, std::string> open_sealed_signing_key(
    const SealedSigningKey& record, std::string_view passphrase, tessil_contracts::Timestamp now);

}  // namespace corvanectl
