#include "tessil_policy/sealed_key_error.hpp"

#include <utility>

namespace tessil_policy {

SealedKeyError SealedKeyError::salt_hex_length(std::size_t length) {
  return SealedKeyError(SealedKeyErrorKind::SaltHexLength, std::to_string(length));
}

SealedKeyError SealedKeyError::salt_hex_split_character() {
  return SealedKeyError(SealedKeyErrorKind::SaltHexSplitCharacter);
}

SealedKeyError SealedKeyError::salt_hex_digit() {
  return SealedKeyError(SealedKeyErrorKind::SaltHexDigit);
}

SealedKeyError SealedKeyError::key_derivation(std::string reason) {
  return SealedKeyError(SealedKeyErrorKind::KeyDerivation, std::move(reason));
}

SealedKeyError SealedKeyError::sealing(std::string reason) {
  return SealedKeyError(SealedKeyErrorKind::Sealing, std::move(reason));
}

SealedKeyError SealedKeyError::unlock() { return SealedKeyError(SealedKeyErrorKind::Unlock); }

SealedKeyError SealedKeyError::corrupt_key_material() {
  return SealedKeyError(SealedKeyErrorKind::CorruptKeyMaterial);
}

SealedKeyError SealedKeyError::library_unavailable(std::string reason) {
  return SealedKeyError(SealedKeyErrorKind::LibraryUnavailable, std::move(reason));
}

std::string SealedKeyError::message() const {
  switch (kind_) {
    case SealedKeyErrorKind::SaltHexLength:
      return "invalid hex length: " + detail_;
    case SealedKeyErrorKind::SaltHexSplitCharacter:
      return "invalid hex";
    case SealedKeyErrorKind::SaltHexDigit:
      return "invalid digit found in string";
    case SealedKeyErrorKind::KeyDerivation:
    case SealedKeyErrorKind::Sealing:
    case SealedKeyErrorKind::LibraryUnavailable:
      return detail_;
    case SealedKeyErrorKind::Unlock:
      return "could not unlock the ruleset-signing key \u2014 wrong passphrase, or a "
             "corrupted/tampered key file";
    case SealedKeyErrorKind::CorruptKeyMaterial:
      return "corrupt signing key material";
  }
  return {};
}

}  // namespace tessil_policy
