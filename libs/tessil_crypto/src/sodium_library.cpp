#include "sodium_library.hpp"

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
  const std::string line =
      std::string("error: cannot use ") + kSodiumLibraryFile + ": " + reason + "\n";
  [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), line.size());
  std::_Exit(1);
}

// The library stays loaded until the process ends: wiping at exit still
// calls into it.
SodiumLibrary load_sodium_library() {
  decltype(&sodium_init) init = nullptr;
  SodiumLibrary api{};
  auto opened =
      open_library(kSodiumLibraryFile, LibraryFunction{"sodium_init", init},
                   LibraryFunction{"crypto_aead_xchacha20poly1305_ietf_decrypt",
                                   api.aead_xchacha20poly1305_ietf_decrypt},
                   LibraryFunction{"crypto_aead_xchacha20poly1305_ietf_encrypt",
                                   api.aead_xchacha20poly1305_ietf_encrypt},
                   LibraryFunction{"crypto_auth_hmacsha256", api.auth_hmacsha256},
                   LibraryFunction{"crypto_pwhash", api.pwhash},
                   LibraryFunction{"crypto_sign_detached", api.sign_detached},
                   LibraryFunction{"crypto_sign_seed_keypair", api.sign_seed_keypair},
                   LibraryFunction{"crypto_sign_verify_detached", api.sign_verify_detached},
                   LibraryFunction{"randombytes_buf", api.random_bytes},
                   LibraryFunction{"randombytes_buf_deterministic", api.random_bytes_from_seed},
                   LibraryFunction{"sodium_memzero", api.memzero});
  if (!opened) unavailable(opened.error());
  // sodium_init fails only when the platform lacks what every key and nonce
  // depends on (a working random source).
  if (init() < 0) unavailable("it could not initialise its random source");
  return api;
}

}  // namespace

const SodiumLibrary& sodium() {
  static const SodiumLibrary library = load_sodium_library();
  return library;
}

}  // namespace tessil_crypto
