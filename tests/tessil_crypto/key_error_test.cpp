/*
 * Checks that each KeyError factory sets its kind and builds its message. invalid_key and
 * library_unavailable pass their text through unchanged. invalid_key_text and
 * passphrase_key_derivation set their argument into a fixed sentence, and the other factories take
 * no argument.
 */
#include "tessil_crypto/key_error.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tessil_crypto {
namespace {

TEST(KeyErrorTest, EachKindHasItsFixedText) {
  // Messages are compared whole and used as trace labels, so any change of wording in a factory
  // fails here.
  const struct {
    KeyError error;
    KeyErrorKind kind;
    std::string message;
  } cases[] = {
      {KeyError::invalid_key_text(63), KeyErrorKind::InvalidKeyText,
       "expected a 64-character hex Ed25519 public key, got 63 characters"},
      {KeyError::invalid_key("validation failed: not a point"), KeyErrorKind::InvalidKey,
       "validation failed: not a point"},
      {KeyError::not_signer_key(), KeyErrorKind::NotSignerKey,
       "Ed25519 public key refused \u2014 not a point of the prime-order group, which every "
       "signer's key is"},
      {KeyError::passphrase_key_derivation("salt is too short"),
       KeyErrorKind::PassphraseKeyDerivation,
       "passphrase key derivation failed: salt is too short"},
      {KeyError::wrap_key_derivation(), KeyErrorKind::WrapKeyDerivation,
       "signing-key wrap key derivation failed"},
      {KeyError::library_unavailable("cannot use libx.so.1: gone"),
       KeyErrorKind::LibraryUnavailable, "cannot use libx.so.1: gone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(c.error.kind(), c.kind);
    EXPECT_EQ(c.error.message(), c.message);
  }
}

}  // namespace
}  // namespace tessil_crypto
