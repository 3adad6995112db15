#include "sodium_library.hpp"

#include <cassert>
#include <string>
#include <utility>

#include "tessil_crypto/dynamic_library.hpp"

namespace tessil_crypto {

using tessil_error::CoreError;

namespace {

// Set once a load has succeeded; wiping reads it without loading anything.
const SodiumLibrary* loaded_library = nullptr;

}  // namespace

std::expected<SodiumLibrary, CoreError> open_sodium_library(const char* file) {
  const auto unavailable = [file](std::string reason) {
    return std::unexpected(CoreError::library_unavailable(file, std::move(reason), kSodiumPackage));
  };
  decltype(&sodium_init) init = nullptr;
  SodiumLibrary api{};
  auto opened =
      open_library(file, LibraryFunction{"sodium_init", init},
                   LibraryFunction{"crypto_aead_xchacha20poly1305_ietf_decrypt",
                                   api.aead_xchacha20poly1305_ietf_decrypt},
                   LibraryFunction{"crypto_aead_xchacha20poly1305_ietf_encrypt",
                                   api.aead_xchacha20poly1305_ietf_encrypt},
                   LibraryFunction{"crypto_auth_hmacsha256", api.auth_hmacsha256},
                   LibraryFunction{"crypto_core_ed25519_is_valid_point",
                                   api.core_ed25519_is_valid_point},
                   LibraryFunction{"crypto_pwhash", api.pwhash},
                   LibraryFunction{"crypto_sign_detached", api.sign_detached},
                   LibraryFunction{"crypto_sign_seed_keypair", api.sign_seed_keypair},
                   LibraryFunction{"crypto_sign_verify_detached", api.sign_verify_detached},
                   LibraryFunction{"randombytes_buf", api.random_bytes},
                   LibraryFunction{"randombytes_buf_deterministic", api.random_bytes_from_seed},
                   LibraryFunction{"sodium_memzero", api.memzero});
  if (!opened) return unavailable(std::move(opened).error());
  // sodium_init fails only when the platform lacks what every key and nonce
  // depends on (a working random source).
  if (init() < 0) return unavailable("it could not initialise its random source");
  return api;
}

std::expected<const SodiumLibrary*, CoreError> load_sodium() {
  static const std::expected<SodiumLibrary, CoreError> library =
      open_sodium_library(kSodiumLibraryFile);
  if (!library) return std::unexpected(library.error());
  loaded_library = &*library;
  return &*library;
}

const SodiumLibrary* loaded_sodium() { return loaded_library; }

const SodiumLibrary& sodium() {
  const SodiumLibrary* library = loaded_sodium();
  assert(library != nullptr);
  return *library;
}

}  // namespace tessil_crypto
