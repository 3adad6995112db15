#include "tessil_crypto/keys.hpp"

#include <algorithm>

#include "bytes.hpp"
#include "edwards_point.hpp"
#include "json/utf8.hpp"
#include "sodium_library.hpp"
#include "tessil_crypto/hex.hpp"
#include "tessil_error/try.hpp"

namespace tessil_crypto {

using tessil_error::CoreError;

namespace {

constexpr std::size_t kPublicKeyOffset = 32;  // within libsodium's secret key

}  // namespace

std::expected<VerifyingKey, CoreError> VerifyingKey::from_bytes(
    const std::array<std::uint8_t, 32>& bytes) {
  if (!is_edwards_point(bytes)) {
    return std::unexpected(CoreError::validation(
        "invalid ed25519 public key: signature error: Cannot decompress Edwards point"));
  }
  return VerifyingKey(bytes);
}

std::expected<VerifyingKey, KeyError> VerifyingKey::from_hex(std::string_view text) {
  const std::string_view digits = json::utf8::trim_white_space(text);
  std::array<std::uint8_t, 32> bytes{};
  if (digits.size() != 2 * bytes.size() || !decode_hex(digits, bytes)) {
    return std::unexpected(KeyError::invalid_key_text(digits.size()));
  }
  auto key = from_bytes(bytes);
  if (!key) return std::unexpected(KeyError::invalid_key(key.error().message()));
  return *key;
}

std::expected<VerifyingKey, KeyError> VerifyingKey::signer_from_hex(std::string_view text) {
  auto key = from_hex(text);
  if (!key) return key;
  const auto library = load_sodium();
  if (!library) return std::unexpected(KeyError::library_unavailable(library.error().message()));
  if ((*library)->core_ed25519_is_valid_point(key->bytes_.data()) != 1) {
    return std::unexpected(KeyError::not_signer_key());
  }
  return key;
}

ContentHash VerifyingKey::fingerprint() const { return blake3_hash(bytes_); }

std::expected<void, CoreError> VerifyingKey::verify_bytes(std::span<const std::uint8_t> message,
                                                          const Signature& signature) const {
  const SodiumLibrary* library = TRY(load_sodium());
  if (library->sign_verify_detached(signature.bytes().data(), data_or_empty(message),
                                    message.size(), bytes_.data()) != 0) {
    return std::unexpected(CoreError::signature_verification());
  }
  return {};
}

std::expected<SigningKey, CoreError> SigningKey::generate() {
  const SodiumLibrary* library = TRY(load_sodium());
  SecretBytes<32> seed;
  library->random_bytes(seed.bytes().data(), seed.bytes().size());
  return from_bytes(seed.bytes());
}

std::expected<SigningKey, CoreError> SigningKey::from_bytes(
    const std::array<std::uint8_t, 32>& seed) {
  const SodiumLibrary* library = TRY(load_sodium());
  SigningKey key;
  key.seed_.bytes() = seed;
  std::array<std::uint8_t, 32> public_key{};
  library->sign_seed_keypair(public_key.data(), key.secret_key_.bytes().data(),
                             key.seed_.bytes().data());
  return key;
}

VerifyingKey SigningKey::verifying_key() const {
  std::array<std::uint8_t, 32> public_key{};
  std::copy_n(secret_key_.bytes().begin() + kPublicKeyOffset, public_key.size(),
              public_key.begin());
  return VerifyingKey(public_key);
}

// The key exists, so from_bytes loaded the library.
Signature SigningKey::sign(std::span<const std::uint8_t> message) const {
  std::array<std::uint8_t, 64> signature{};
  sodium().sign_detached(signature.data(), nullptr, data_or_empty(message), message.size(),
                         secret_key_.bytes().data());
  return Signature::from_bytes(signature);
}

}  // namespace tessil_crypto
