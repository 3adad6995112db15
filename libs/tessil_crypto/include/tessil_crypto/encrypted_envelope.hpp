#pragma once
// Encrypted envelopes: a byte string encrypted with XChaCha20-Poly1305 under a
// caller's 32-byte key, with clear-text header fields (ids, times, purpose
// texts) bound to the ciphertext as authenticated associated data. The bound
// bytes are the canonical JSON of the header, so reformatting a stored
// envelope never breaks it, while changing any header field does.
//
// JSON form, members in this order: format_version, envelope_id, algorithm,
// key_id, created_at, expires_at (left out when absent), associated_data (left
// out when empty), nonce, ciphertext. Nonce and ciphertext are arrays of byte
// values. Reading accepts the members in any order, ignores unknown ones and
// also accepts the record as an array of its nine values in that order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "json/document.hpp"
#include "json/enum_names.hpp"
#include "json/record.hpp"
#include "json/value.hpp"
#include "tessil_contracts/id_source.hpp"
#include "tessil_contracts/ids.hpp"
#include "tessil_contracts/timestamp.hpp"
#include "tessil_crypto/secret.hpp"
#include "tessil_error/core_error.hpp"

namespace tessil_crypto {

enum class AeadAlgorithm { XChaCha20Poly1305 };

inline constexpr json::EnumNames<AeadAlgorithm, 1> kAeadAlgorithmNames{
    {"xchacha20-poly1305"},
    {"XChaCha20Poly1305"},
};

// Decrypted bytes. Move-only, so the secret exists once, and overwritten with
// zeros when released; a moved-from Plaintext is empty.
class Plaintext {
 public:
  // Valid while this Plaintext lives and is not moved from.
  std::span<const std::uint8_t> bytes() const { return secret_.bytes(); }
  std::size_t size() const { return secret_.bytes().size(); }

 private:
  friend struct EncryptedEnvelope;
  explicit Plaintext(std::size_t size) : secret_(size) {}

  SecretBytes<> secret_;
};

struct EncryptedEnvelope {
  static constexpr std::uint16_t kFormatVersion = 1;
  static constexpr std::size_t kKeyBytes = 32;
  static constexpr std::size_t kNonceBytes = 24;
  static constexpr std::size_t kTagBytes = 16;

  std::uint16_t format_version = kFormatVersion;
  tessil_contracts::EnvelopeId envelope_id;
  AeadAlgorithm algorithm = AeadAlgorithm::XChaCha20Poly1305;
  // Recorded for the reader's bookkeeping; opening does not consult it.
  tessil_contracts::KeyId key_id;
  tessil_contracts::Timestamp created_at;
  std::optional<tessil_contracts::Timestamp> expires_at;
  // Texts naming the envelope's purpose; opening requires the same list.
  std::vector<std::string> associated_data;
  std::vector<std::uint8_t> nonce;
  // The encrypted plaintext followed by the 16-byte Poly1305 tag.
  std::vector<std::uint8_t> ciphertext;

  // Encrypts `plaintext` under `key` with the next envelope id of `ids` and a
  // fresh random nonce.
  // Fails with LibraryUnavailable when libsodium cannot be loaded,
  // CanonicalSerialization when the header has no canonical form, or
  // EncryptionFailed when the cipher refuses the plaintext (too long).
  [[nodiscard]] static std::expected<EncryptedEnvelope, tessil_error::CoreError> seal(
      std::span<const std::uint8_t> plaintext, const std::array<std::uint8_t, kKeyBytes>& key,
      tessil_contracts::KeyId key_id, tessil_contracts::Timestamp created_at,
      std::optional<tessil_contracts::Timestamp> expires_at,
      std::vector<std::string> associated_data, tessil_contracts::IdSource& ids);

  // Checks the envelope and decrypts it. The first failing check is returned:
  // UnsupportedContractVersion for a format version other than 1; Validation
  // ("envelope associated data does not match the expected context") unless
  // the associated data equals `expected_associated_data` text for text;
  // EnvelopeExpired when `now` is strictly after expires_at (checked before
  // anything is decrypted); DecryptionFailed for a nonce that is not 24 bytes;
  // CanonicalSerialization when the header has no canonical form;
  // DecryptionFailed for a ciphertext shorter than its tag; LibraryUnavailable
  // when libsodium cannot be loaded; DecryptionFailed when the ciphertext does
  // not authenticate under `key` with this header. A wrong key and tampering
  // cannot be told apart.
  [[nodiscard]] std::expected<Plaintext, tessil_error::CoreError> open(
      const std::array<std::uint8_t, kKeyBytes>& key, tessil_contracts::Timestamp now,
      std::span<const std::string> expected_associated_data) const;

  // The JSON form; see the top of this file.
  json::Value to_json() const;
  // Reads the JSON form. Faults are the reader's ("missing field `nonce`",
  // "duplicate field `key_id`", "unknown variant `x`, expected
  // `xchacha20-poly1305`", a byte value above 255) at their position.
  [[nodiscard]] static json::Result<EncryptedEnvelope> from_json(json::Element element);

  friend bool operator==(const EncryptedEnvelope&, const EncryptedEnvelope&) = default;
};

}  // namespace tessil_crypto
