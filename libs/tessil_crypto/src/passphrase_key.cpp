#include "tessil_crypto/passphrase_key.hpp"

#include <string>
#include <tuple>
#include <vector>

#include "argon2_library.hpp"
#include "bytes.hpp"
#include "sodium_library.hpp"
#include "tessil_error/try.hpp"

namespace tessil_crypto {
namespace {

constexpr std::uint32_t kArgonIterations = 2;
constexpr std::uint32_t kArgonMemoryKiB = 19456;
constexpr std::uint32_t kArgonLanes = 1;

static_assert(kPassphraseSaltBytes == crypto_pwhash_SALTBYTES);
static_assert(crypto_auth_hmacsha256_BYTES == std::tuple_size_v<DerivedKey::Storage>);
static_assert(crypto_auth_hmacsha256_KEYBYTES == std::tuple_size_v<DerivedKey::Storage>);

// libargon2's texts are sentences ("Salt is too short"); shown after a colon
// they start in lower case. Without the library there is no text to show but
// the loader's.
KeyError argon2_failure(int code) {
  const auto& library = argon2_library();
  if (!library) return KeyError::passphrase_key_derivation(library.error());
  std::string reason = library->error_message(code);
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] += 'a' - 'A';
  return KeyError::passphrase_key_derivation(std::move(reason));
}

}  // namespace

std::expected<std::array<std::uint8_t, kPassphraseSaltBytes>, tessil_error::CoreError>
new_passphrase_salt() {
  const SodiumLibrary* sodium = TRY(load_sodium());
  std::array<std::uint8_t, kPassphraseSaltBytes> salt{};
  sodium->random_bytes(salt.data(), salt.size());
  return salt;
}

// Salts of 16 bytes (every salt made here) go through libsodium's vectorised
// code; other salts of 8 bytes or more only the reference library takes.
std::expected<DerivedKey, KeyError> derive_passphrase_key(std::string_view passphrase,
                                                          std::span<const std::uint8_t> salt) {
  // The reference library takes 32-bit lengths; a longer input must be
  // refused, never silently cut.
  if (passphrase.size() > ARGON2_MAX_PWD_LENGTH) {
    return std::unexpected(argon2_failure(ARGON2_PWD_TOO_LONG));
  }
  if (salt.size() > ARGON2_MAX_SALT_LENGTH) {
    return std::unexpected(argon2_failure(ARGON2_SALT_TOO_LONG));
  }
  // A null salt needs no care: it is refused for its length.
  const char* password = data_or_empty(std::span<const char>(passphrase));
  DerivedKey key;
  if (salt.size() == kPassphraseSaltBytes) {
    const auto sodium = load_sodium();
    if (!sodium) return std::unexpected(KeyError::library_unavailable(sodium.error().message()));
    if ((*sodium)->pwhash(key.bytes().data(), key.bytes().size(), password, passphrase.size(),
                          salt.data(), kArgonIterations, std::size_t{kArgonMemoryKiB} * 1024,
                          crypto_pwhash_ALG_ARGON2ID13) != 0) {
      // With these fixed settings libsodium fails only when it cannot get the memory.
      return std::unexpected(argon2_failure(ARGON2_MEMORY_ALLOCATION_ERROR));
    }
    return key;
  }
  const auto& library = argon2_library();
  if (!library) return std::unexpected(KeyError::passphrase_key_derivation(library.error()));
  const int code =
      library->hash_raw(kArgonIterations, kArgonMemoryKiB, kArgonLanes, password, passphrase.size(),
                        salt.data(), salt.size(), key.bytes().data(), key.bytes().size());
  if (code != ARGON2_OK) return std::unexpected(argon2_failure(code));
  return key;
}

// Extract under 32 zero bytes, then one expand block, since the output is
// exactly one hash long.
std::expected<DerivedKey, KeyError> derive_wrap_key(const DerivedKey& passphrase_key,
                                                    std::string_view context) {
  const auto sodium = load_sodium();
  if (!sodium) return std::unexpected(KeyError::library_unavailable(sodium.error().message()));
  const SodiumLibrary& library = **sodium;
  const std::array<std::uint8_t, crypto_auth_hmacsha256_KEYBYTES> no_salt{};
  DerivedKey pseudorandom_key;
  DerivedKey wrap_key;
  std::vector<std::uint8_t> info(context.begin(), context.end());
  info.push_back(0x01);  // the block counter
  if (library.auth_hmacsha256(pseudorandom_key.bytes().data(), passphrase_key.bytes().data(),
                              passphrase_key.bytes().size(), no_salt.data()) != 0 ||
      library.auth_hmacsha256(wrap_key.bytes().data(), info.data(), info.size(),
                              pseudorandom_key.bytes().data()) != 0) {
    return std::unexpected(KeyError::wrap_key_derivation());
  }
  return wrap_key;
}

}  // namespace tessil_crypto
