#include "tessil_policy/sealed_key_error.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tessil_policy {
namespace {

TEST(SealedKeyErrorTest, EachKindHasItsFixedText) {
  const struct {
    SealedKeyError error;
    SealedKeyErrorKind kind;
    std::string message;
  } cases[] = {
      {SealedKeyError::salt_hex_length(31), SealedKeyErrorKind::SaltHexLength,
       "invalid hex length: 31"},
      {SealedKeyError::salt_hex_split_character(), SealedKeyErrorKind::SaltHexSplitCharacter,
       "invalid hex"},
      {SealedKeyError::salt_hex_digit(), SealedKeyErrorKind::SaltHexDigit,
       "invalid digit found in string"},
      {SealedKeyError::key_derivation("signing-key wrap key derivation failed"),
       SealedKeyErrorKind::KeyDerivation, "signing-key wrap key derivation failed"},
      {SealedKeyError::sealing("encryption failed"), SealedKeyErrorKind::Sealing,
       "encryption failed"},
      {SealedKeyError::unlock(), SealedKeyErrorKind::Unlock,
       "could not unlock the ruleset-signing key \u2014 wrong passphrase, or a "
       "corrupted/tampered key file"},
      {SealedKeyError::corrupt_key_material(), SealedKeyErrorKind::CorruptKeyMaterial,
       "corrupt signing key material"},
      {SealedKeyError::library_unavailable("cannot use libx.so.1: gone"),
       SealedKeyErrorKind::LibraryUnavailable, "cannot use libx.so.1: gone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(c.error.kind(), c.kind);
    EXPECT_EQ(c.error.message(), c.message);
  }
}

}  // namespace
}  // namespace tessil_policy
