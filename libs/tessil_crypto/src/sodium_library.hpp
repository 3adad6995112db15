#pragma once
// libsodium, loaded on first use. The operations that sign, verify, seal,
// open, derive keys or mint ids need it; the commands that do none of these
// (validate, help, usage errors) never load it. Linked, it made every process
// start pay for mapping it and binding its nearly two hundred symbols.

#include <sodium.h>

#include <expected>

#include "tessil_error/core_error.hpp"

namespace tessil_crypto {

// The file name the dynamic loader looks for (the library's soname).
inline constexpr const char* kSodiumLibraryFile = "libsodium.so.23";
// The Debian package that installs it, which the error of a failed load names.
inline constexpr const char* kSodiumPackage = "libsodium23";

// The functions used, found by name in the loaded library.
struct SodiumLibrary {
  decltype(&crypto_aead_xchacha20poly1305_ietf_decrypt) aead_xchacha20poly1305_ietf_decrypt;
  decltype(&crypto_aead_xchacha20poly1305_ietf_encrypt) aead_xchacha20poly1305_ietf_encrypt;
  decltype(&crypto_auth_hmacsha256) auth_hmacsha256;
  decltype(&crypto_core_ed25519_is_valid_point) core_ed25519_is_valid_point;
  decltype(&crypto_pwhash) pwhash;
  decltype(&crypto_sign_detached) sign_detached;
  decltype(&crypto_sign_seed_keypair) sign_seed_keypair;
  decltype(&crypto_sign_verify_detached) sign_verify_detached;
  decltype(&::randombytes_buf) random_bytes;
  decltype(&::randombytes_buf_deterministic) random_bytes_from_seed;
  decltype(&sodium_memzero) memzero;
};

// Opens `file` as libsodium, finds the functions used and initialises the
// library (sodium_init). Fails with LibraryUnavailable naming `file`: with the
// dynamic loader's text when the file or a function is missing, or "it could
// not initialise its random source".
[[nodiscard]] std::expected<SodiumLibrary, tessil_error::CoreError> open_sodium_library(
    const char* file);

// The library opened from kSodiumLibraryFile on the first call; later calls
// give the same outcome, failure included. Safe to call from several threads.
[[nodiscard]] std::expected<const SodiumLibrary*, tessil_error::CoreError> load_sodium();

// The library when a load_sodium() has succeeded, or null. Safe to call from
// several threads.
const SodiumLibrary* loaded_sodium();

// The loaded library, for what only a successful load can have made (a
// SigningKey, a RandomIdSource), so that signing and minting ids stay
// operations that cannot fail.
// REQUIRES: a load_sodium() has succeeded.
const SodiumLibrary& sodium();

}  // namespace tessil_crypto
