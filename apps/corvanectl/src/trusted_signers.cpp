#include "trusted_signers.hpp"

#include <utility>

#include "json/quoted.hpp"
#include "trust.hpp"

namespace corvanectl {

std::expected<std::vector<tessil_crypto::VerifyingKey>, std::string> trusted_keys(
    const std::string& store) {
  const auto trust_store = TrustStore::load(store);
  if (!trust_store) return std::unexpected(trust_store.error());
  return trust_store->verifying_keys();
}

std::string untrusted(const SignedDocumentKind& kind, std::string_view file, std::size_t count,
                      std::string_view store, std::string_view last_error) {
  const std::string shown_store = json::escape_for_display(store);
  const std::string last =
      count != 0 ? std::string(last_error)
                 : shown_store + " trusts no keys \u2014 add one with `corvanectl policy trust-key " +
                       (kind.add_names_store ? "--trust-store " + shown_store + " " : "") +
                       "--add <hex>` before loading a " + std::string(kind.name);
  return "signed " + std::string(kind.name) + " " + json::escape_for_display(file) +
         " did not verify against any of the " + std::to_string(count) + " trusted key(s) in " +
         shown_store + " \u2014 refusing to " + std::string(kind.refusal) + " (last error: " +
         last + ")";
}

std::expected<TrustedBundle, std::string> open_trusted_bundle(
    corvane_bundle::TemplateBundle bundle, std::string_view file, const std::string& store,
    tessil_contracts::Timestamp now) {
  const auto keys = trusted_keys(store);
  if (!keys) return std::unexpected(keys.error());
  auto opened = corvane_bundle::open_with_any(std::move(bundle), *keys, now);
  if (!opened) {
    // Without the library no key could be tried: that is the one thing to say.
    if (opened.error().kind() == corvane_bundle::BundleErrorKind::Crypto) {
      return std::unexpected(opened.error().message());
    }
    return std::unexpected(
        untrusted(kSignedBundle, file, keys->size(), store, opened.error().message()));
  }
  return TrustedBundle{std::move(opened->workflow_template), (*keys)[opened->key_index]};
}

}  // namespace corvanectl
