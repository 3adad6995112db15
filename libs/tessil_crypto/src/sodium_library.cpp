#include "sodium_library.hpp"

#include <dlfcn.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tessil_crypto/dynamic_library.hpp"

namespace tessil_crypto {
namespace {

// Nothing can be signed, verified, sealed or opened without the library:
// the process ends with the loader's reason on standard error, in the form
// of every other failure, rather than without a word.
[[noreturn]] void unavailable(const std::string& reason) {
  const std::string line = std::string("error: cannot use ") + kSodiumLibraryFile + ": " + reason + "\n";
  [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), line.size());
  std::_Exit(1);
}

// The library stays loaded until the process ends: wiping at exit still
// calls into it.
SodiumLibrary load_sodium_library() {
  void* library = ::dlopen(kSodiumLibraryFile, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) unavailable(loader_error());
  decltype(&sodium_init) init = nullptr;
  SodiumLibrary api{};
  const bool resolved = resolve(library, "sodium_init", init) &&
                        resolve(library, "crypto_aead_xchacha20poly1305_ietf_decrypt",
                                api.aead_xchacha20poly1305_ietf_decrypt) &&
                        resolve(library, "crypto_aead_xchacha20poly1305_ietf_encrypt",
                                api.aead_xchacha20poly1305_ietf_encrypt) &&
                        resolve(library, "crypto_auth_hmacsha256", api.auth_hmacsha256) &&
                        resolve(library, "crypto_pwhash", api.pwhash) &&
                        resolve(library, "crypto_sign_detached", api.sign_detached) &&
                        resolve(library, "crypto_sign_seed_keypair", api.sign_seed_keypair) &&
                        resolve(library, "crypto_sign_verify_detached", api.sign_verify_detached) &&
                        resolve(library, "randombytes_buf", api.random_bytes) &&
                        resolve(library, "randombytes_buf_deterministic",
                                api.random_bytes_from_seed) &&
                        resolve(library, "sodium_memzero", api.memzero);
  // sodium_init fails only when the platform lacks what every key and nonce
  // depends on (a working random source).
  if (!resolved) unavailable(loader_error());
  if (init() < 0) unavailable("it could not initialise its random source");
  return api;
}

}  // namespace

const SodiumLibrary& sodium() {
  static const SodiumLibrary library = load_sodium_library();
  return library;
}

}  // namespace tessil_crypto
