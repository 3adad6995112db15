#include "tessil_crypto/signed_envelope.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "bytes.hpp"
#include "optional_members.hpp"
#include "tessil_crypto/canonical.hpp"
#include "tessil_error/try.hpp"

namespace tessil_crypto {
namespace {

using tessil_contracts::EnvelopeId;
using tessil_contracts::KeyId;
using tessil_contracts::Timestamp;
using tessil_error::CoreError;

json::Object body_members(SignedEnvelopeBody body, Absent absent) {
  json::Object object;
  object.add("format_version", json::Value::unsigned_integer(body.format_version));
  object.add("envelope_id", body.envelope_id.to_json());
  object.add("key_id", body.key_id.to_json());
  object.add("created_at", body.created_at.to_json());
  add_optional(object, "expires_at", body.expires_at, absent);
  add_texts(object, "associated_data", body.associated_data, absent);
  object.add("payload", std::move(body.payload));
  add_optional(object, "previous_hash", body.previous_hash, absent);
  return object;
}

bool matches(const std::vector<std::string>& associated_data,
             std::span<const std::string_view> expected) {
  return std::equal(associated_data.begin(), associated_data.end(), expected.begin(),
                    expected.end());
}

enum Member : std::size_t {
  kFormatVersion,
  kEnvelopeId,
  kKeyId,
  kCreatedAt,
  kExpiresAt,
  kAssociatedData,
  kPayload,
  kPreviousHash,
  kSignature,
  kMemberCount,
};
static_assert(kSignedEnvelopeKeys.size() == kMemberCount);

}  // namespace

json::Value SignedEnvelopeBody::to_json() && {
  return json::Value(body_members(std::move(*this), Absent::WriteNull));
}

namespace detail {

std::expected<Signature, CoreError> sign_body(SignedEnvelopeBody body, const SigningKey& key) {
  const std::string message = TRY(to_canonical_json(std::move(body).to_json()));
  return key.sign(bytes_of(message));
}

std::expected<std::size_t, CoreError> verify_body(
    SignedEnvelopeBody body, const Signature& signature, std::span<const VerifyingKey> keys,
    Timestamp now, std::span<const std::string_view> expected_associated_data) {
  if (body.format_version != kSignedEnvelopeFormatVersion) {
    const std::string supported = std::to_string(kSignedEnvelopeFormatVersion);
    return std::unexpected(CoreError::unsupported_contract_version(
        std::to_string(body.format_version), supported, supported));
  }
  if (!matches(body.associated_data, expected_associated_data)) {
    return std::unexpected(
        CoreError::validation("envelope associated data does not match the expected context"));
  }
  const std::optional<Timestamp> expires_at = body.expires_at;
  // The message of a large payload costs far more than a signature check, so
  // it is made once for all the keys.
  const std::string message = TRY(to_canonical_json(std::move(body).to_json()));
  CoreError last = CoreError::signature_verification();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    auto verified = keys[i].verify_bytes(bytes_of(message), signature);
    if (!verified) {
      // Without the library no key can verify: the next would only fail alike.
      if (verified.error().kind() == tessil_error::CoreErrorKind::LibraryUnavailable) {
        return std::unexpected(std::move(verified).error());
      }
      last = std::move(verified).error();
      continue;
    }
    // Still valid at the expiry instant itself.
    if (expires_at && now.is_after(*expires_at)) {
      return std::unexpected(CoreError::envelope_expired(expires_at->to_rfc3339()));
    }
    return i;
  }
  return std::unexpected(std::move(last));
}

json::Value envelope_to_json(SignedEnvelopeBody body, const Signature& signature) {
  json::Object object = body_members(std::move(body), Absent::LeaveOut);
  object.add("signature", signature.to_json());
  return json::Value(std::move(object));
}

json::Result<EnvelopeMembers> read_envelope_members(json::Element element) {
  const json::Fields fields = TRY(json::Fields::read(element, "SignedEnvelope", kSignedEnvelopeKeys));
  const std::uint16_t format_version = TRY(json::read_u16(TRY(fields.required(kFormatVersion))));
  const EnvelopeId envelope_id = TRY(EnvelopeId::from_json(TRY(fields.required(kEnvelopeId))));
  const KeyId key_id = TRY(KeyId::from_json(TRY(fields.required(kKeyId))));
  const Timestamp created_at = TRY(Timestamp::from_json(TRY(fields.required(kCreatedAt))));
  std::optional<Timestamp> expires_at;
  if (auto value = fields.nullable(kExpiresAt)) expires_at = TRY(Timestamp::from_json(*value));
  std::vector<std::string> associated_data;
  if (auto value = fields.optional(kAssociatedData)) {
    associated_data = TRY(json::read_array(*value, json::read_string));
  }
  const json::Element payload = TRY(fields.required(kPayload));
  std::optional<ContentHash> previous_hash;
  if (auto value = fields.nullable(kPreviousHash)) {
    previous_hash = TRY(ContentHash::from_json(*value));
  }
  const Signature signature = TRY(Signature::from_json(TRY(fields.required(kSignature))));
  return EnvelopeMembers{
      SignedEnvelopeBody{format_version, envelope_id, key_id, created_at, expires_at,
                         std::move(associated_data), json::Value(), std::move(previous_hash)},
      payload, signature};
}

}  // namespace detail
}  // namespace tessil_crypto
