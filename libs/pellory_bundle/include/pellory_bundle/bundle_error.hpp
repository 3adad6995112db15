#pragma once
// BundleError: why a policy bundle was refused. Each kind shows the text of the
// error behind it, if any, inside its own.

#include <optional>
#include <string>

#include "tessil_policy/ruleset_error.hpp"

namespace pellory_bundle {

enum class BundleErrorKind { InvalidRuleset, UntrustedKey, EnvelopeInvalid, PayloadEncoding };

class BundleError {
 public:
  // The bundle's ruleset failed structural validation.
  static BundleError invalid_ruleset(tessil_policy::PolicyRulesetError error);
  // No trusted key has the envelope's key id, or that key's status no longer
  // verifies.
  static BundleError untrusted_key();
  // `text` is the display text of the envelope's verification error.
  static BundleError envelope_invalid(std::string text);
  // `text` is the display text of the encoding error. Kept for producers of
  // bundles; verification never returns it.
  static BundleError payload_encoding(std::string text);

  BundleErrorKind kind() const { return kind_; }
  // The validation failure behind an InvalidRuleset error; nullptr for the
  // other kinds. Valid as long as this error lives.
  const tessil_policy::PolicyRulesetError* ruleset_error() const {
    return ruleset_error_ ? &*ruleset_error_ : nullptr;
  }
  // The fixed display text, with the detail filled in.
  std::string message() const;

 private:
  BundleError(BundleErrorKind kind, std::string detail,
              std::optional<tessil_policy::PolicyRulesetError> ruleset_error = std::nullopt)
      : kind_(kind), detail_(std::move(detail)), ruleset_error_(std::move(ruleset_error)) {}

  BundleErrorKind kind_;
  std::string detail_;  // the inner error's text
  std::optional<tessil_policy::PolicyRulesetError> ruleset_error_;
};

}  // namespace pellory_bundle
