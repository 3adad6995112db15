#pragma once
// The reference Argon2 library, loaded on first use. libsodium derives every
// key sealed here (16-byte salts); only keys sealed elsewhere with salts of
// other lengths, and the texts of Argon2's error codes, need the reference
// library. Linking it would make every process start pay for loading it.

#include <argon2.h>

#include <expected>
#include <string>

namespace tessil_crypto {

// The file name the dynamic loader looks for (the library's soname).
inline constexpr const char* kArgon2LibraryFile = "libargon2.so.1";

// The functions used, found by name in the loaded library.
struct Argon2Library {
  decltype(&argon2id_hash_raw) hash_raw;
  decltype(&argon2_error_message) error_message;
};

// Loads the library on the first call; later calls return the same outcome.
// Fails with the dynamic loader's text ("libargon2.so.1: cannot open shared
// object file: …") when the library or one of its functions is missing. Safe
// to call from several threads.
const std::expected<Argon2Library, std::string>& argon2_library();

}  // namespace tessil_crypto
