#pragma once
// XChaCha20-Poly1305 (the IETF construction) over a caller's key, nonce and
// associated data: the one place that calls libsodium's AEAD, so known-answer
// vectors test exactly the code envelopes run.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sodium_library.hpp"

namespace tessil_crypto {

inline constexpr std::size_t kAeadKeyBytes = 32;
inline constexpr std::size_t kAeadNonceBytes = 24;
inline constexpr std::size_t kAeadTagBytes = 16;

// The ciphertext followed by its tag; nothing when the nonce is not 24 bytes
// or the message is longer than the construction allows.
[[nodiscard]] bool aead_encrypt(const SodiumLibrary& sodium,
                                std::span<const std::uint8_t> plaintext,
                                std::span<const std::uint8_t> associated_data,
                                std::span<const std::uint8_t> nonce,
                                const std::array<std::uint8_t, kAeadKeyBytes>& key,
                                std::vector<std::uint8_t>& sealed);

// Writes the plaintext of `sealed` (ciphertext and tag) into `plaintext`,
// which must hold sealed.size() - 16 bytes. False, with nothing written, when
// the nonce is not 24 bytes, `sealed` is shorter than a tag, or it does not
// authenticate under the key and associated data.
[[nodiscard]] bool aead_decrypt(const SodiumLibrary& sodium, std::span<const std::uint8_t> sealed,
                                std::span<const std::uint8_t> associated_data,
                                std::span<const std::uint8_t> nonce,
                                const std::array<std::uint8_t, kAeadKeyBytes>& key,
                                std::span<std::uint8_t> plaintext);

}  // namespace tessil_crypto
