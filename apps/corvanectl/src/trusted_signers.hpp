#pragma once
// Signed documents checked against a trust store: the store's keys are tried
// in file order, the first that verifies ends the search, and when none does
// the error names the document, the store and the last failure. Signed
// rulesets and template bundles share the scheme, each store holding the
// signers of its own kind of document.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "corvane_bundle/bundle.hpp"
#include "tessil_contracts/timestamp.hpp"
#include "tessil_crypto/keys.hpp"

namespace corvanectl {

// How a store's messages name what it vouches for.
struct SignedDocumentKind {
  std::string_view name;     // "ruleset"
  std::string_view refusal;  // "evaluate an unverifiable ruleset"
  // Whether the command that adds a key names the store: `policy trust-key`
  // needs no --trust-store for the ruleset store it was made for.
  bool add_names_store;
};
inline constexpr SignedDocumentKind kSignedRuleset{"ruleset", "evaluate an unverifiable ruleset",
                                                   false};
inline constexpr SignedDocumentKind kSignedBundle{"bundle", "use an unverifiable bundle", true};

// The keys of the trust store at `store`, in file order (TrustStore::load's
// and verifying_keys' errors). A store without keys is no error: nothing
// verifies against it, which untrusted() explains.
[[nodiscard]] std::expected<std::vector<tessil_crypto::VerifyingKey>, std::string> trusted_keys(
    const std::string& store);

// The error of a signed document at `file` that none of the `count` keys of
// `store` verified: "signed {kind} {file} did not verify against any of the
// {count} trusted key(s) in {store} — refusing to {refusal} (last error:
// {last_error})". With no keys, the last error says how to add one.
std::string untrusted(const SignedDocumentKind& kind, std::string_view file, std::size_t count,
                      std::string_view store, std::string_view last_error);

// The template of the bundle read from `file`, opened against the first key
// of the publisher trust store `store` that verifies it, and that key.
// Errors: the store's; untrusted() when no key verifies the bundle, or one
// that does finds it expired; the load's text when libsodium cannot be loaded.
struct TrustedBundle {
  corvane_contracts::WorkflowTemplate workflow_template;
  tessil_crypto::VerifyingKey publisher_key;
};
[[nodiscard]] std::expected<TrustedBundle, std::string> open_trusted_bundle(
    corvane_bundle::TemplateBundle bundle, std::string_view file, const std::string& store,
    tessil_contracts::Timestamp now);

}  // namespace corvanectl
