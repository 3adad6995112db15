#pragma once
// The publisher seed file: the 32-byte Ed25519 seed as 64 lower-case
// hexadecimal digits, nothing else, mode 0600.

#include <expected>
#include <string>

#include "tessil_crypto/keys.hpp"

namespace corvanectl {

// Reads the seed, trimming surrounding white space and accepting upper-case
// digits. Errors: "{path}: {system error text}" when the file cannot be read
// as UTF-8 text, "{path}: not a regular file" for a pipe or a device, "key file must hold a 64-char hex seed" when it holds no
// seed, the load's text ("cannot use libsodium.so.23: …") when libsodium
// cannot be loaded.
[[nodiscard]] std::expected<tessil_crypto::SigningKey, std::string> read_seed_file(
    const std::string& path);

// The file's content for a key: 64 lower-case digits, no line break.
std::string seed_file_text(const tessil_crypto::SigningKey& key);

// A public key as trust stores hold it and `policy trust-key --add` takes it:
// 64 lower-case digits.
std::string public_key_text(const tessil_crypto::VerifyingKey& key);

}  // namespace corvanectl
