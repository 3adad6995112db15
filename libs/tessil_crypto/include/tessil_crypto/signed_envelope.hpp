#pragma once
// Signed envelopes: one payload record together with the facts a verifier
// needs (who signed, when, until when, for which purpose) and an Ed25519
// signature over the canonical JSON of all of it. It is the one signed
// container of the system; each user names its purpose with an ordered list of
// associated-data texts that signer and verifier pass alike.
//
// The envelope is generic over its payload type, which supplies its JSON form
// both ways:
//   - writing: a member `json::Value to_json() const`, else a free
//     `json::Value to_json(const Payload&)` beside the payload type;
//   - reading: a function `json::Result<Payload>(json::Element)`, handed to
//     SignedEnvelope::from_json.
// Only the payload as held in memory is signed (through its to_json() tree),
// so the text a payload was read from never matters: member order, white space
// and members its reader ignores take no part.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/document.hpp"
#include "json/record.hpp"
#include "json/value.hpp"
#include "tessil_contracts/id_source.hpp"
#include "tessil_contracts/ids.hpp"
#include "tessil_contracts/timestamp.hpp"
#include "tessil_crypto/hash.hpp"
#include "tessil_crypto/keys.hpp"
#include "tessil_crypto/signature.hpp"
#include "tessil_error/core_error.hpp"

namespace tessil_crypto {

// The only envelope format version this system makes or accepts.
inline constexpr std::uint16_t kSignedEnvelopeFormatVersion = 1;

// The keys of an envelope's JSON form, in declaration order: the reader's,
// and the only ones it knows.
inline constexpr auto kSignedEnvelopeKeys = std::to_array<std::string_view>(
    {"format_version", "envelope_id", "key_id", "created_at", "expires_at", "associated_data",
     "payload", "previous_hash", "signature"});

// The record that is signed: the envelope's fields except the signature, with
// the payload as its JSON tree.
struct SignedEnvelopeBody {
  std::uint16_t format_version;
  tessil_contracts::EnvelopeId envelope_id;
  tessil_contracts::KeyId key_id;
  tessil_contracts::Timestamp created_at;
  std::optional<tessil_contracts::Timestamp> expires_at;
  std::vector<std::string> associated_data;
  json::Value payload;
  std::optional<ContentHash> previous_hash;

  // All eight members in declaration order, none left out: an absent
  // expires_at or previous_hash is null, empty associated data is []. The
  // payload tree is moved into the result. The signed message is the
  // canonical JSON of this value.
  [[nodiscard]] json::Value to_json() &&;
};

namespace detail {

// The payload's JSON tree: its member to_json(), else the free one found
// beside its type. Kept outside the envelope so that the envelope's own
// to_json() does not hide the free function.
template <typename Payload>
json::Value payload_to_json(const Payload& payload) {
  if constexpr (requires { payload.to_json(); }) {
    return json::Value(payload.to_json());
  } else {
    return json::Value(to_json(payload));
  }
}

// The non-generic halves of SignedEnvelope's operations; see there.
[[nodiscard]] std::expected<Signature, tessil_error::CoreError> sign_body(SignedEnvelopeBody body,
                                                                          const SigningKey& key);
[[nodiscard]] std::expected<std::size_t, tessil_error::CoreError> verify_body(
    SignedEnvelopeBody body, const Signature& signature, std::span<const VerifyingKey> keys,
    tessil_contracts::Timestamp now, std::span<const std::string_view> expected_associated_data);
json::Value envelope_to_json(SignedEnvelopeBody body, const Signature& signature);

// Every member of an envelope read from JSON, the payload still unread.
struct EnvelopeMembers {
  SignedEnvelopeBody body;  // payload left null
  json::Element payload;
  Signature signature;
};
[[nodiscard]] json::Result<EnvelopeMembers> read_envelope_members(json::Element element);

}  // namespace detail

template <typename Payload>
struct SignedEnvelope {
  std::uint16_t format_version;
  tessil_contracts::EnvelopeId envelope_id;
  // Names the signing key for the reader's bookkeeping; verify() ignores it.
  tessil_contracts::KeyId key_id;
  tessil_contracts::Timestamp created_at;
  std::optional<tessil_contracts::Timestamp> expires_at;
  // Ordered purpose texts; signed, and compared exactly by verify().
  std::vector<std::string> associated_data;
  Payload payload;
  // Lets a chain of envelopes point to a predecessor.
  std::optional<ContentHash> previous_hash;
  Signature signature;

  // Makes an envelope of the current format version with the next envelope id
  // of `ids`, signed over the canonical JSON of its body. Fails with
  // CanonicalSerialization when the body has no canonical form (a
  // floating-point number in the payload, say); then nothing is made.
  [[nodiscard]] static std::expected<SignedEnvelope, tessil_error::CoreError> sign(
      Payload payload, tessil_contracts::KeyId key_id, const SigningKey& key,
      tessil_contracts::Timestamp created_at, std::optional<tessil_contracts::Timestamp> expires_at,
      std::vector<std::string> associated_data, std::optional<ContentHash> previous_hash,
      tessil_contracts::IdSource& ids) {
    const auto envelope_id = ids.next<tessil_contracts::EnvelopeId>();
    auto signature =
        detail::sign_body(SignedEnvelopeBody{kSignedEnvelopeFormatVersion, envelope_id, key_id,
                                             created_at, expires_at, associated_data,
                                             detail::payload_to_json(payload), previous_hash},
                          key);
    if (!signature) return std::unexpected(std::move(signature).error());
    return SignedEnvelope{kSignedEnvelopeFormatVersion,
                          envelope_id,
                          key_id,
                          created_at,
                          expires_at,
                          std::move(associated_data),
                          std::move(payload),
                          std::move(previous_hash),
                          *signature};
  }

  // Succeeds when the envelope may be trusted at `now` for the purpose named by
  // `expected_associated_data`. The checks run in this order and the first
  // failure is returned:
  //   1. format version 1, else UnsupportedContractVersion naming the version;
  //   2. associated data equal to the expected list, text by text, else
  //      Validation "envelope associated data does not match the expected
  //      context";
  //   3. the body has a canonical form, else CanonicalSerialization;
  //   4. the signature over it verifies with `key`, else SignatureVerification
  //      (LibraryUnavailable when libsodium cannot be loaded);
  //   5. `now` is not after expires_at, else EnvelopeExpired naming expires_at.
  // So an envelope that is both expired and wrongly signed reports the
  // signature. Neither key_id nor created_at is checked.
  [[nodiscard]] std::expected<void, tessil_error::CoreError> verify(
      const VerifyingKey& key, tessil_contracts::Timestamp now,
      std::span<const std::string_view> expected_associated_data) const {
    auto verified = detail::verify_body(body(), signature, std::span(&key, 1), now,
                                        expected_associated_data);
    if (!verified) return std::unexpected(std::move(verified).error());
    return {};
  }

  // As verify() with each of `keys` in turn, the first whose signature check
  // passes ending the search: the index of that key. Checks 1 to 3 fail alike
  // for every key; a failed load of libsodium ends the search at once;
  // otherwise, when no key verifies, the last key's error (with no keys,
  // SignatureVerification).
  [[nodiscard]] std::expected<std::size_t, tessil_error::CoreError> verify_with_any(
      std::span<const VerifyingKey> keys, tessil_contracts::Timestamp now,
      std::span<const std::string_view> expected_associated_data) const {
    return detail::verify_body(body(), signature, keys, now, expected_associated_data);
  }

  // The signed record of this envelope.
  SignedEnvelopeBody body() const {
    return SignedEnvelopeBody{format_version,
                              envelope_id,
                              key_id,
                              created_at,
                              expires_at,
                              associated_data,
                              detail::payload_to_json(payload),
                              previous_hash};
  }

  // The members in declaration order. expires_at and previous_hash are left
  // out when absent, associated_data when empty.
  json::Value to_json() const { return detail::envelope_to_json(body(), signature); }

  // Reads an envelope given as an object (members in any order, unknown ones
  // ignored) or as an array of its nine fields. A repeated member fails with
  // "duplicate field `x`", a missing required one with "missing field `x`".
  // expires_at and previous_hash may be absent or null, associated_data
  // absent (the empty list). The envelope's own members are read before the
  // payload, which `read_payload` reads.
  template <typename ReadPayload>
  requires std::is_invocable_r_v<json::Result<Payload>, ReadPayload, json::Element>
  [[nodiscard]] static json::Result<SignedEnvelope> from_json(json::Element element,
                                                              ReadPayload read_payload) {
    auto members = detail::read_envelope_members(element);
    if (!members) return std::unexpected(std::move(members).error());
    json::Result<Payload> payload = read_payload(members->payload);
    if (!payload) return std::unexpected(std::move(payload).error());
    SignedEnvelopeBody& read = members->body;
    return SignedEnvelope{read.format_version, read.envelope_id,
                          read.key_id,         read.created_at,
                          read.expires_at,     std::move(read.associated_data),
                          std::move(*payload), std::move(read.previous_hash),
                          members->signature};
  }
};

}  // namespace tessil_crypto
