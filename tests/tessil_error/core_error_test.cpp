#include "tessil_error/core_error.hpp"

#include <gtest/gtest.h>

namespace tessil_error {
namespace {

TEST(CoreErrorTest, DisplaysEachKindWithItsFields) {
  const struct {
    CoreError error;
    CoreErrorKind kind;
    const char* text;
  } cases[] = {
      {CoreError::invalid_identifier("Slug", "must not be empty"), CoreErrorKind::InvalidIdentifier,
       "invalid Slug identifier: must not be empty"},
      {CoreError::unsupported_contract_version("3", "1", "2"),
       CoreErrorKind::UnsupportedContractVersion,
       "unsupported contract version: 3 (supported 1..=2)"},
      {CoreError::canonical_serialization("x"), CoreErrorKind::CanonicalSerialization,
       "canonical serialization failed: x"},
      {CoreError::signature_verification(), CoreErrorKind::SignatureVerification,
       "signature verification failed"},
      {CoreError::unknown_algorithm("md5"), CoreErrorKind::UnknownAlgorithm,
       "unknown or rejected algorithm: md5"},
      {CoreError::envelope_expired("2024-01-01T00:00:00Z"), CoreErrorKind::EnvelopeExpired,
       "envelope expired at 2024-01-01T00:00:00Z"},
      {CoreError::envelope_not_yet_valid("2024-01-01T00:00:00Z"),
       CoreErrorKind::EnvelopeNotYetValid, "envelope is not yet valid until 2024-01-01T00:00:00Z"},
      {CoreError::encryption_failed(), CoreErrorKind::EncryptionFailed, "encryption failed"},
      {CoreError::decryption_failed(), CoreErrorKind::DecryptionFailed, "decryption failed"},
      {CoreError::validation("bad"), CoreErrorKind::Validation, "validation failed: bad"},
      {CoreError::unknown_product("x"), CoreErrorKind::UnknownProduct, "unknown product: x"},
      {CoreError::library_unavailable("libx.so.1", "libx.so.1: cannot open shared object file",
                                      "libx1"),
       CoreErrorKind::LibraryUnavailable,
       "cannot use libx.so.1: libx.so.1: cannot open shared object file (on Debian, install the "
       "package libx1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.error.kind(), c.kind);
    EXPECT_EQ(c.error.message(), c.text);
  }
}

}  // namespace
}  // namespace tessil_error
