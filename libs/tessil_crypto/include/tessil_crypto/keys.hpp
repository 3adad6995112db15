#pragma once
// Ed25519 keys (RFC 8032). A SigningKey holds the secret 32-byte seed and wipes
// it when it goes away; a VerifyingKey is the public key as its 32-byte point
// encoding.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "tessil_crypto/hash.hpp"
#include "tessil_crypto/key_error.hpp"
#include "tessil_crypto/secret.hpp"
#include "tessil_crypto/signature.hpp"
#include "tessil_error/core_error.hpp"

namespace tessil_crypto {

class VerifyingKey {
 public:
  // Accepts every 32 bytes that decode to a point of the curve, points of
  // small order included. Other bytes fail with Validation: "invalid ed25519
  // public key: signature error: Cannot decompress Edwards point".
  [[nodiscard]] static std::expected<VerifyingKey, tessil_error::CoreError> from_bytes(
      const std::array<std::uint8_t, 32>& bytes);

  // Reads a key written as 64 hexadecimal digits of either case; Unicode white
  // space around them is ignored. Fails with InvalidKeyText when the trimmed
  // text is not 64 bytes of hexadecimal digits (so 64 bytes holding a `g`
  // report 64), and with InvalidKey carrying from_bytes's text when the bytes
  // are no key.
  [[nodiscard]] static std::expected<VerifyingKey, KeyError> from_hex(std::string_view text);

  // from_hex for a key from outside that is to be trusted as a signer's: it
  // must also lie in the prime-order group, as every key made from a seed
  // does. A point of small or mixed order, which from_bytes accepts, fails
  // with NotSignerKey; no signature could verify under it, so trusting it
  // only hides a mistake or a probe. LibraryUnavailable when libsodium cannot
  // be loaded.
  [[nodiscard]] static std::expected<VerifyingKey, KeyError> signer_from_hex(
      std::string_view text);

  const std::array<std::uint8_t, 32>& bytes() const { return bytes_; }

  // The BLAKE3 content hash of the 32 key bytes.
  ContentHash fingerprint() const;

  // Succeeds when `signature` is this key's Ed25519 signature of `message`
  // (RFC 8032, without the cofactor). Beyond RFC 8032 it also refuses keys and
  // R values of small order and non-canonical encodings of R and of the key.
  // Every refusal is SignatureVerification; LibraryUnavailable when libsodium
  // cannot be loaded.
  [[nodiscard]] std::expected<void, tessil_error::CoreError> verify_bytes(
      std::span<const std::uint8_t> message, const Signature& signature) const;

  friend bool operator==(const VerifyingKey&, const VerifyingKey&) = default;

 private:
  friend class SigningKey;
  explicit VerifyingKey(const std::array<std::uint8_t, 32>& bytes) : bytes_(bytes) {}

  std::array<std::uint8_t, 32> bytes_;
};

// Move-only, so the seed exists once; a moved-from key holds zeros and must
// not be used.
class SigningKey {
 public:
  // A key from 32 bytes of the operating system's random source. Fails with
  // LibraryUnavailable when libsodium cannot be loaded.
  [[nodiscard]] static std::expected<SigningKey, tessil_error::CoreError> generate();
  // Every 32-byte value is a valid seed. Fails with LibraryUnavailable when
  // libsodium cannot be loaded: every key is made here or by generate(), so a
  // key that exists can always sign.
  [[nodiscard]] static std::expected<SigningKey, tessil_error::CoreError> from_bytes(
      const std::array<std::uint8_t, 32>& seed);

  // The secret seed, for sealing or storing the key. Valid while the key lives.
  const std::array<std::uint8_t, 32>& seed_bytes() const { return seed_.bytes(); }

  VerifyingKey verifying_key() const;

  // The deterministic RFC 8032 signature of `message`.
  Signature sign(std::span<const std::uint8_t> message) const;

 private:
  SigningKey() = default;

  SecretBytes<32> seed_;
  // libsodium's expanded form: the seed followed by the public key.
  SecretBytes<64> secret_key_;
};

}  // namespace tessil_crypto
