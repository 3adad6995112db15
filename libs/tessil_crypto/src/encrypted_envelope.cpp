#include "tessil_crypto/encrypted_envelope.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "aead.hpp"
#include "bytes.hpp"
#include "optional_members.hpp"
#include "tessil_crypto/canonical.hpp"
#include "tessil_error/try.hpp"

namespace tessil_crypto {

using tessil_contracts::EnvelopeId;
using tessil_contracts::KeyId;
using tessil_contracts::Timestamp;
using tessil_error::CoreError;

static_assert(EncryptedEnvelope::kKeyBytes == kAeadKeyBytes);
static_assert(EncryptedEnvelope::kNonceBytes == kAeadNonceBytes);
static_assert(EncryptedEnvelope::kTagBytes == kAeadTagBytes);

namespace {

// The header members in order: every field but nonce and ciphertext.
json::Object header_members(const EncryptedEnvelope& envelope, Absent absent) {
  json::Object object;
  object.add("format_version", json::Value::unsigned_integer(envelope.format_version));
  object.add("envelope_id", envelope.envelope_id.to_json());
  object.add("algorithm", kAeadAlgorithmNames.to_json(envelope.algorithm));
  object.add("key_id", envelope.key_id.to_json());
  object.add("created_at", envelope.created_at.to_json());
  add_optional(object, "expires_at", envelope.expires_at, absent);
  add_texts(object, "associated_data", envelope.associated_data, absent);
  return object;
}

// The header bound as associated data, so an absent expiry and an empty list
// are bound too.
std::expected<std::string, CoreError> canonical_header(const EncryptedEnvelope& envelope) {
  return to_canonical_json(json::Value(header_members(envelope, Absent::WriteNull)));
}

}  // namespace

std::expected<EncryptedEnvelope, CoreError> EncryptedEnvelope::seal(
    std::span<const std::uint8_t> plaintext, const std::array<std::uint8_t, kKeyBytes>& key,
    KeyId key_id, Timestamp created_at, std::optional<Timestamp> expires_at,
    std::vector<std::string> associated_data, tessil_contracts::IdSource& ids) {
  const SodiumLibrary* sodium = TRY(load_sodium());
  EncryptedEnvelope envelope;
  envelope.envelope_id = ids.next<EnvelopeId>();
  envelope.nonce.resize(kNonceBytes);
  sodium->random_bytes(envelope.nonce.data(), envelope.nonce.size());
  envelope.key_id = key_id;
  envelope.created_at = created_at;
  envelope.expires_at = expires_at;
  envelope.associated_data = std::move(associated_data);
  const std::string header = TRY(canonical_header(envelope));

  if (!aead_encrypt(*sodium, plaintext, bytes_of(header), envelope.nonce, key,
                    envelope.ciphertext)) {
    return std::unexpected(CoreError::encryption_failed());
  }
  return envelope;
}

std::expected<Plaintext, CoreError> EncryptedEnvelope::open(
    const std::array<std::uint8_t, kKeyBytes>& key, Timestamp now,
    std::span<const std::string> expected_associated_data) const {
  if (format_version != kFormatVersion) {
    return std::unexpected(
        CoreError::unsupported_contract_version(std::to_string(format_version), "1", "1"));
  }
  if (!std::ranges::equal(associated_data, expected_associated_data)) {
    return std::unexpected(
        CoreError::validation("envelope associated data does not match the expected context"));
  }
  if (expires_at && now.is_after(*expires_at)) {
    return std::unexpected(CoreError::envelope_expired(expires_at->to_rfc3339()));
  }
  if (nonce.size() != kNonceBytes) return std::unexpected(CoreError::decryption_failed());
  const std::string header = TRY(canonical_header(*this));
  if (ciphertext.size() < kTagBytes) return std::unexpected(CoreError::decryption_failed());
  const SodiumLibrary* sodium = TRY(load_sodium());

  Plaintext plaintext(ciphertext.size() - kTagBytes);
  // The buffer is wiped on release whatever happens.
  if (!aead_decrypt(*sodium, ciphertext, bytes_of(header), nonce, key, plaintext.secret_.bytes())) {
    return std::unexpected(CoreError::decryption_failed());
  }
  return plaintext;
}

json::Value EncryptedEnvelope::to_json() const {
  json::Object object = header_members(*this, Absent::LeaveOut);
  object.add("nonce", json::bytes_to_json(nonce));
  object.add("ciphertext", json::bytes_to_json(ciphertext));
  return json::Value(std::move(object));
}

json::Result<EncryptedEnvelope> EncryptedEnvelope::from_json(json::Element element) {
  enum Member : std::size_t {
    kFormatVersion,
    kEnvelopeId,
    kAlgorithm,
    kKeyId,
    kCreatedAt,
    kExpiresAt,
    kAssociatedData,
    kNonce,
    kCiphertext,
    kMemberCount,
  };
  static constexpr auto kKeys = std::to_array<std::string_view>(
      {"format_version", "envelope_id", "algorithm", "key_id", "created_at", "expires_at",
       "associated_data", "nonce", "ciphertext"});
  static_assert(kKeys.size() == kMemberCount);
  const json::Fields fields = TRY(json::Fields::read(element, "EncryptedEnvelope", kKeys));
  EncryptedEnvelope envelope;
  envelope.format_version = TRY(json::read_u16(TRY(fields.required(kFormatVersion))));
  envelope.envelope_id = TRY(EnvelopeId::from_json(TRY(fields.required(kEnvelopeId))));
  envelope.algorithm = TRY(kAeadAlgorithmNames.read(TRY(fields.required(kAlgorithm))));
  envelope.key_id = TRY(KeyId::from_json(TRY(fields.required(kKeyId))));
  envelope.created_at = TRY(Timestamp::from_json(TRY(fields.required(kCreatedAt))));
  if (auto expires_at = fields.nullable(kExpiresAt)) {
    envelope.expires_at = TRY(Timestamp::from_json(*expires_at));
  }
  if (auto texts = fields.optional(kAssociatedData)) {
    envelope.associated_data = TRY(json::read_array(*texts, json::read_string));
  }
  envelope.nonce = TRY(json::read_bytes(TRY(fields.required(kNonce))));
  envelope.ciphertext = TRY(json::read_bytes(TRY(fields.required(kCiphertext))));
  return envelope;
}

}  // namespace tessil_crypto
