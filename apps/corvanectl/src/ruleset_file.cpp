#include "ruleset_file.hpp"

#include "files.hpp"
#include "json/quoted.hpp"
#include "json/record.hpp"
#include "tessil_error/core_error.hpp"
#include "tessil_policy/signed_ruleset.hpp"
#include "trust.hpp"

namespace corvanectl {

std::expected<tessil_policy::VerifiedRuleset, std::string> load_verified_ruleset(
    const std::string& file, const std::string& store, tessil_contracts::Timestamp now) {
  auto bytes = read_file(file, kDocumentLimit);
  if (!bytes) return std::unexpected(bytes.error().message());
  const auto not_signed = [&](const json::Error& error) {
    return std::unexpected(
        json::escape_for_display(file) + ": " + error.message() +
        " \u2014 this does not parse as a signed ruleset. `run --ruleset` only accepts a document "
        "produced by `corvanectl policy sign`; an unsigned PolicyRuleset document is refused "
        "outright, not accepted with a warning");
  };
  auto signed_ruleset =
      json::read_document(std::move(*bytes), tessil_policy::read_signed_policy_ruleset,
                          json::Texts::composed);
  if (!signed_ruleset) return not_signed(signed_ruleset.error());

  auto trust_store = TrustStore::load(store);
  if (!trust_store) return std::unexpected(std::move(trust_store).error());
  auto keys = trust_store->verifying_keys();
  if (!keys) return std::unexpected(std::move(keys).error());

  std::string last_error;
  if (keys->empty()) {
    last_error = json::escape_for_display(store) +
                 " trusts no keys \u2014 add one with `corvanectl policy trust-key --add <hex>` "
                 "before loading a ruleset";
  }
  for (const tessil_crypto::VerifyingKey& key : *keys) {
    auto verified = tessil_policy::verify_signed_ruleset(*signed_ruleset, key, now,
                                                         tessil_policy::kRulesetAssociatedData);
    if (verified) return std::move(*verified);
    // Without the library no key can verify: that is the one thing to say.
    if (verified.error().kind() == tessil_error::CoreErrorKind::LibraryUnavailable) {
      return std::unexpected(verified.error().message());
    }
    last_error = verified.error().message();
  }
  return std::unexpected("signed ruleset " + json::escape_for_display(file) + " did not verify against any of the " +
                         std::to_string(keys->size()) + " trusted key(s) in " + json::escape_for_display(store) +
                         " \u2014 refusing to evaluate an unverifiable ruleset (last error: " +
                         last_error + ")");
}

}  // namespace corvanectl
