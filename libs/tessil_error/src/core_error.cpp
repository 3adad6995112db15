#include "tessil_error/core_error.hpp"

namespace tessil_error {

CoreError CoreError::invalid_identifier(std::string kind_word, std::string reason) {
  return CoreError(CoreErrorKind::InvalidIdentifier, std::move(kind_word), std::move(reason));
}
CoreError CoreError::unsupported_contract_version(std::string found, std::string min,
                                                  std::string max) {
  return CoreError(CoreErrorKind::UnsupportedContractVersion, std::move(found), std::move(min),
                   std::move(max));
}
CoreError CoreError::canonical_serialization(std::string detail) {
  return CoreError(CoreErrorKind::CanonicalSerialization, std::move(detail));
}
CoreError CoreError::signature_verification() {
  return CoreError(CoreErrorKind::SignatureVerification);
}
CoreError CoreError::unknown_algorithm(std::string name) {
  return CoreError(CoreErrorKind::UnknownAlgorithm, std::move(name));
}
CoreError CoreError::envelope_expired(std::string at) {
  return CoreError(CoreErrorKind::EnvelopeExpired, std::move(at));
}
CoreError CoreError::envelope_not_yet_valid(std::string at) {
  return CoreError(CoreErrorKind::EnvelopeNotYetValid, std::move(at));
}
CoreError CoreError::encryption_failed() { return CoreError(CoreErrorKind::EncryptionFailed); }
CoreError CoreError::decryption_failed() { return CoreError(CoreErrorKind::DecryptionFailed); }
CoreError CoreError::validation(std::string detail) {
  return CoreError(CoreErrorKind::Validation, std::move(detail));
}
CoreError CoreError::unknown_product(std::string name) {
  return CoreError(CoreErrorKind::UnknownProduct, std::move(name));
}

CoreError CoreError::library_unavailable(std::string file, std::string reason,
                                         std::string package) {
  return CoreError(CoreErrorKind::LibraryUnavailable, std::move(file), std::move(reason),
                   std::move(package));
}

std::string CoreError::message() const {
  switch (kind_) {
    case CoreErrorKind::InvalidIdentifier:
      return "invalid " + first_ + " identifier: " + second_;
    case CoreErrorKind::UnsupportedContractVersion:
      return "unsupported contract version: " + first_ + " (supported " + second_ + "..=" +
             third_ + ")";
    case CoreErrorKind::CanonicalSerialization:
      return "canonical serialization failed: " + first_;
    case CoreErrorKind::SignatureVerification:
      return "signature verification failed";
    case CoreErrorKind::UnknownAlgorithm:
      return "unknown or rejected algorithm: " + first_;
    case CoreErrorKind::EnvelopeExpired:
      return "envelope expired at " + first_;
    case CoreErrorKind::EnvelopeNotYetValid:
      return "envelope is not yet valid until " + first_;
    case CoreErrorKind::EncryptionFailed:
      return "encryption failed";
    case CoreErrorKind::DecryptionFailed:
      return "decryption failed";
    case CoreErrorKind::Validation:
      return "validation failed: " + first_;
    case CoreErrorKind::UnknownProduct:
      return "unknown product: " + first_;
    case CoreErrorKind::LibraryUnavailable:
      return "cannot use " + first_ + ": " + second_ + " (on Debian, install the package " +
             third_ + ")";
  }
  return {};
}

}  // namespace tessil_error
