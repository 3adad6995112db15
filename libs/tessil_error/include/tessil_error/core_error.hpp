#pragma once
// CoreError: the error type of the core contracts and crypto libraries.
// Every other error type of the system that wraps one shows message() unchanged.

#include <string>

namespace tessil_error {

enum class CoreErrorKind {
  InvalidIdentifier,
  UnsupportedContractVersion,
  CanonicalSerialization,
  SignatureVerification,
  UnknownAlgorithm,
  EnvelopeExpired,
  EnvelopeNotYetValid,
  EncryptionFailed,
  DecryptionFailed,
  Validation,
  UnknownProduct,
  LibraryUnavailable,
};

class CoreError {
 public:
  // `kind_word` names what kind of identifier was refused ("Slug").
  static CoreError invalid_identifier(std::string kind_word, std::string reason);
  static CoreError unsupported_contract_version(std::string found, std::string min,
                                                std::string max);
  static CoreError canonical_serialization(std::string detail);
  static CoreError signature_verification();
  static CoreError unknown_algorithm(std::string name);
  // `at` is the instant in its RFC 3339 text form.
  static CoreError envelope_expired(std::string at);
  static CoreError envelope_not_yet_valid(std::string at);
  static CoreError encryption_failed();
  static CoreError decryption_failed();
  static CoreError validation(std::string detail);
  static CoreError unknown_product(std::string name);
  // A shared library the operation needs could not be loaded: `file` as the
  // dynamic loader names it, `reason` the loader's text or the library's,
  // `package` the Debian package that installs it.
  static CoreError library_unavailable(std::string file, std::string reason, std::string package);

  CoreErrorKind kind() const { return kind_; }
  // The fixed display text, with the fields filled in.
  std::string message() const;

  friend bool operator==(const CoreError&, const CoreError&) = default;

 private:
  CoreError(CoreErrorKind kind, std::string first = {}, std::string second = {},
            std::string third = {})
      : kind_(kind),
        first_(std::move(first)),
        second_(std::move(second)),
        third_(std::move(third)) {}

  CoreErrorKind kind_;
  std::string first_;
  std::string second_;
  std::string third_;
};

}  // namespace tessil_error
