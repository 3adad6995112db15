#include "aead.hpp"

#include "bytes.hpp"

namespace tessil_crypto {

static_assert(kAeadKeyBytes == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
static_assert(kAeadNonceBytes == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
static_assert(kAeadTagBytes == crypto_aead_xchacha20poly1305_ietf_ABYTES);

bool aead_encrypt(const SodiumLibrary& sodium, std::span<const std::uint8_t> plaintext,
                  std::span<const std::uint8_t> associated_data,
                  std::span<const std::uint8_t> nonce,
                  const std::array<std::uint8_t, kAeadKeyBytes>& key,
                  std::vector<std::uint8_t>& sealed) {
  if (nonce.size() != kAeadNonceBytes ||
      plaintext.size() > crypto_aead_xchacha20poly1305_ietf_MESSAGEBYTES_MAX) {
    return false;
  }
  // The key is read in place, never copied, so no working copy of it is left
  // behind to wipe; libsodium wipes its own derived subkey.
  sealed.resize(plaintext.size() + kAeadTagBytes);
  return sodium.aead_xchacha20poly1305_ietf_encrypt(
             sealed.data(), nullptr, data_or_empty(plaintext), plaintext.size(),
             data_or_empty(associated_data), associated_data.size(), nullptr, nonce.data(),
             key.data()) == 0;
}

bool aead_decrypt(const SodiumLibrary& sodium, std::span<const std::uint8_t> sealed,
                  std::span<const std::uint8_t> associated_data,
                  std::span<const std::uint8_t> nonce,
                  const std::array<std::uint8_t, kAeadKeyBytes>& key,
                  std::span<std::uint8_t> plaintext) {
  if (nonce.size() != kAeadNonceBytes || sealed.size() < kAeadTagBytes ||
      plaintext.size() != sealed.size() - kAeadTagBytes) {
    return false;
  }
  // libsodium writes nothing when authentication fails.
  return sodium.aead_xchacha20poly1305_ietf_decrypt(
             plaintext.data(), nullptr, nullptr, sealed.data(), sealed.size(),
             data_or_empty(associated_data), associated_data.size(), nonce.data(), key.data()) == 0;
}

}  // namespace tessil_crypto
