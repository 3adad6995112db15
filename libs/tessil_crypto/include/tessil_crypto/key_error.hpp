#pragma once
// KeyError: why a key could not be read from text or derived from a
// passphrase. Neither text ever holds the key material or the passphrase.

#include <cstddef>
#include <string>
#include <utility>

namespace tessil_crypto {

enum class KeyErrorKind {
  InvalidKeyText,
  InvalidKey,
  NotSignerKey,
  PassphraseKeyDerivation,
  WrapKeyDerivation,
  LibraryUnavailable,
};

class KeyError {
 public:
  // A public key text that is not 64 hexadecimal digits; `length` counts the
  // bytes of the text after trimming.
  static KeyError invalid_key_text(std::size_t length);
  // 32 bytes that are no public key; `reason` is the key's own error text,
  // shown unchanged.
  static KeyError invalid_key(std::string reason);
  // A point of the curve outside the prime-order group (of small or mixed
  // order): no signer's key is one.
  static KeyError not_signer_key();
  // Argon2id refused its inputs; `reason` is the implementation's, in lower case.
  static KeyError passphrase_key_derivation(std::string reason);
  static KeyError wrap_key_derivation();
  // libsodium could not be loaded; `reason` is the load's text, shown
  // unchanged.
  static KeyError library_unavailable(std::string reason);

  KeyErrorKind kind() const { return kind_; }
  // The fixed display text, with the data filled in.
  std::string message() const;

  friend bool operator==(const KeyError&, const KeyError&) = default;

 private:
  explicit KeyError(KeyErrorKind kind, std::string detail = {})
      : kind_(kind), detail_(std::move(detail)) {}

  KeyErrorKind kind_;
  std::string detail_;
};

}  // namespace tessil_crypto
