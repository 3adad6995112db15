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
// seed (followed by " ({path} is a public key file)" for a file in
// public_key_file_text's form), the load's text ("cannot use libsodium.so.23: …") when libsodium
// cannot be loaded.
[[nodiscard]] std::expected<tessil_crypto::SigningKey, std::string> read_seed_file(
    const std::string& path);

// The file's content for a key: 64 lower-case digits, no line break.
std::string seed_file_text(const tessil_crypto::SigningKey& key);

// A public key as trust stores hold it and `policy trust-key --add` takes it:
// 64 lower-case digits.
std::string public_key_text(const tessil_crypto::VerifyingKey& key);

// The public key file `keygen --public-out` writes: a first line that names
// it, "corvanectl public key, fingerprint {fingerprint}", then the key as
// public_key_text shows it, each line ending in a line break. Two lines are
// never a seed, so read_seed_file refuses the file, and a person can tell it
// from a seed at a glance.
std::string public_key_file_text(const tessil_crypto::VerifyingKey& key);

// Reads a file in public_key_file_text's form (surrounding white space
// trimmed, the key's digits in either case), a signer's key whose fingerprint is
// the one its first line names. Errors: read_seed_file's for a file that
// cannot be read, "{path}: not a corvanectl public key file" for any other
// form, parse_trusted_key's texts for the key, "{path}: the fingerprint does
// not match the key" when the two lines disagree.
[[nodiscard]] std::expected<tessil_crypto::VerifyingKey, std::string> read_public_key_file(
    const std::string& path);

}  // namespace corvanectl
