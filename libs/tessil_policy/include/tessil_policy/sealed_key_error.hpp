#pragma once
// SealedKeyError: why a sealed ruleset-signing key could not be made or
// opened. A wrong passphrase and a damaged or tampered key file give the same
// text; no text holds the passphrase or any key material.

#include <cstddef>
#include <string>
#include <utility>

namespace tessil_policy {

enum class SealedKeyErrorKind {
  SaltHexLength,
  SaltHexSplitCharacter,
  SaltHexDigit,
  KeyDerivation,
  Sealing,
  Unlock,
  CorruptKeyMaterial,
  LibraryUnavailable,
};

class SealedKeyError {
 public:
  // The salt text, trimmed, has an odd number of bytes, `length`.
  static SealedKeyError salt_hex_length(std::size_t length);
  // A pair of salt bytes cuts through a multi-byte character.
  static SealedKeyError salt_hex_split_character();
  // A pair of salt characters is not two hexadecimal digits.
  static SealedKeyError salt_hex_digit();
  // The passphrase or wrap key could not be derived; `reason` is the
  // derivation's text, shown unchanged.
  static SealedKeyError key_derivation(std::string reason);
  // The envelope refused the seed; `reason` is its text, shown unchanged.
  static SealedKeyError sealing(std::string reason);
  // The envelope did not open, whatever the cause.
  static SealedKeyError unlock();
  // The envelope opened to other than a 32-byte seed.
  static SealedKeyError corrupt_key_material();
  // libsodium could not be loaded; `reason` is the load's text, shown
  // unchanged.
  static SealedKeyError library_unavailable(std::string reason);

  SealedKeyErrorKind kind() const { return kind_; }
  // The fixed display text, with the data filled in.
  std::string message() const;

  friend bool operator==(const SealedKeyError&, const SealedKeyError&) = default;

 private:
  explicit SealedKeyError(SealedKeyErrorKind kind, std::string detail = {})
      : kind_(kind), detail_(std::move(detail)) {}

  SealedKeyErrorKind kind_;
  std::string detail_;
};

}  // namespace tessil_policy
