#include "tessil_crypto/key_error.hpp"

#include <utility>

namespace tessil_crypto {

KeyError KeyError::invalid_key_text(std::size_t length) {
  return KeyError(KeyErrorKind::InvalidKeyText, std::to_string(length));
}

KeyError KeyError::invalid_key(std::string reason) {
  return KeyError(KeyErrorKind::InvalidKey, std::move(reason));
}

KeyError KeyError::not_signer_key() { return KeyError(KeyErrorKind::NotSignerKey); }

KeyError KeyError::passphrase_key_derivation(std::string reason) {
  return KeyError(KeyErrorKind::PassphraseKeyDerivation, std::move(reason));
}

KeyError KeyError::wrap_key_derivation() { return KeyError(KeyErrorKind::WrapKeyDerivation); }

KeyError KeyError::library_unavailable(std::string reason) {
  return KeyError(KeyErrorKind::LibraryUnavailable, std::move(reason));
}

std::string KeyError::message() const {
  switch (kind_) {
    case KeyErrorKind::InvalidKeyText:
      return "expected a 64-character hex Ed25519 public key, got " + detail_ + " characters";
    case KeyErrorKind::InvalidKey:
    case KeyErrorKind::LibraryUnavailable:
      return detail_;
    case KeyErrorKind::NotSignerKey:
      return "Ed25519 public key refused \u2014 not a point of the prime-order group, which "
             "every signer's key is";
    case KeyErrorKind::PassphraseKeyDerivation:
      return "passphrase key derivation failed: " + detail_;
    case KeyErrorKind::WrapKeyDerivation:
      return "signing-key wrap key derivation failed";
  }
  return {};
}

}  // namespace tessil_crypto
