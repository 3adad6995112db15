#pragma once
// Keys derived from a passphrase. Argon2id (RFC 9106, version 0x13) with
// 19456 KiB of memory, 2 passes, 1 lane, no secret and no associated data
// turns the passphrase's bytes and a salt into a 32-byte passphrase key;
// HKDF-SHA256 (RFC 5869) turns that into a 32-byte wrap key for one purpose.
// These settings are fixed forever: any other value derives another key, and
// whatever was sealed under the old one would no longer open.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "tessil_crypto/key_error.hpp"
#include "tessil_crypto/secret.hpp"
#include "tessil_error/core_error.hpp"

namespace tessil_crypto {

// The length of the salts made here. Argon2id takes any salt of 8 bytes or
// more, so keys sealed elsewhere may carry others.
inline constexpr std::size_t kPassphraseSaltBytes = 16;

// A derived key; wiped when released.
using DerivedKey = SecretBytes<32>;

// A salt from the operating system's random source. Fails with
// LibraryUnavailable when libsodium cannot be loaded.
[[nodiscard]] std::expected<std::array<std::uint8_t, kPassphraseSaltBytes>, tessil_error::CoreError>
new_passphrase_salt();

// Argon2id over `passphrase` and `salt`. Fails with PassphraseKeyDerivation
// when Argon2id refuses its inputs, the reason "salt is too short" for a salt
// under 8 bytes, or with LibraryUnavailable when libsodium, which derives
// from 16-byte salts, cannot be loaded.
[[nodiscard]] std::expected<DerivedKey, KeyError> derive_passphrase_key(
    std::string_view passphrase, std::span<const std::uint8_t> salt);

// HKDF-SHA256 with no salt (32 zero bytes), `passphrase_key` as the input key
// and `context` as the info, one 32-byte block out. Fails with
// LibraryUnavailable when libsodium cannot be loaded, else WrapKeyDerivation.
[[nodiscard]] std::expected<DerivedKey, KeyError> derive_wrap_key(const DerivedKey& passphrase_key,
                                                                  std::string_view context);

}  // namespace tessil_crypto
