/*
 * Builds the errors that bundle verification reports, one factory per kind. Each renders as text:
 * a fixed lead-in for its kind, then the stored detail text or, for an invalid ruleset, the
 * ruleset error's own message.
 */
#include "pellory_bundle/bundle_error.hpp"

#include <utility>

namespace pellory_bundle {

// Keeps the whole ruleset error, with empty detail text, so message() can append that error's
// message.
BundleError BundleError::invalid_ruleset(tessil_policy::PolicyRulesetError error) {
  return BundleError(BundleErrorKind::InvalidRuleset, {}, std::move(error));
}
BundleError BundleError::untrusted_key() { return BundleError(BundleErrorKind::UntrustedKey, {}); }
BundleError BundleError::envelope_invalid(std::string text) {
  return BundleError(BundleErrorKind::EnvelopeInvalid, std::move(text));
}
BundleError BundleError::payload_encoding(std::string text) {
  return BundleError(BundleErrorKind::PayloadEncoding, std::move(text));
}

std::string BundleError::message() const {
  switch (kind_) {
    case BundleErrorKind::InvalidRuleset:
      // Only invalid_ruleset() makes this kind, always with the error.
      return "ruleset failed structural validation: " + ruleset_error_->message();
    case BundleErrorKind::UntrustedKey:
      return "bundle is signed by an untrusted key, or a key whose status no longer verifies";
    case BundleErrorKind::EnvelopeInvalid:
      return "envelope verification failed: " + detail_;
    case BundleErrorKind::PayloadEncoding:
      return "bundle payload could not be canonically encoded: " + detail_;
  }
  // Reached only when kind_ holds a value that none of the cases names; the message is then empty.
  return {};
}

}  // namespace pellory_bundle
