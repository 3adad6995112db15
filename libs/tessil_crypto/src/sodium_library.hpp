#pragma once
// libsodium, loaded on first use. The commands that sign, verify, seal, open
// or mint ids need it; the others (validate, help, usage errors) never load
// it. Linked, it made every process start pay for mapping it and binding its
// nearly two hundred symbols.

#include <sodium.h>

namespace tessil_crypto {

// The file name the dynamic loader looks for (the library's soname).
inline constexpr const char* kSodiumLibraryFile = "libsodium.so.23";

// The functions used, found by name in the loaded library.
struct SodiumLibrary {
  decltype(&crypto_aead_xchacha20poly1305_ietf_decrypt) aead_xchacha20poly1305_ietf_decrypt;
  decltype(&crypto_aead_xchacha20poly1305_ietf_encrypt) aead_xchacha20poly1305_ietf_encrypt;
  decltype(&crypto_auth_hmacsha256) auth_hmacsha256;
  decltype(&crypto_pwhash) pwhash;
  decltype(&crypto_sign_detached) sign_detached;
  decltype(&crypto_sign_seed_keypair) sign_seed_keypair;
  decltype(&crypto_sign_verify_detached) sign_verify_detached;
  decltype(&::randombytes_buf) random_bytes;
  decltype(&::randombytes_buf_deterministic) random_bytes_from_seed;
  decltype(&sodium_memzero) memzero;
};

// The library, loaded and initialised (sodium_init) on the first call; later
// calls return it at once. Safe to call from several threads.
//
// Ends the process, with status 1 and one "error: " line giving the loader's
// reason, when the library cannot be loaded or initialised: every key, nonce
// and signature depends on it, so no operation can go on without it, and none
// of the many callers could report it. Like running out of memory, it means
// the installation or the platform is broken (the package depends on it).
const SodiumLibrary& sodium();

}  // namespace tessil_crypto
