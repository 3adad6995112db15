/*
 * Turns a ruleset file into a VerifiedRuleset in one of two ways. load_verified_ruleset parses the
 * file as a signed ruleset and tries the keys of a trust store against it. read_plain_ruleset
 * parses an unsigned document, which load_ruleset then passes through PolicyRuleset::verify.
 * load_ruleset picks between the two by whether a store is given. Every failure comes back as
 * display text carrying the file error, the parse error or the last key's verification error.
 */
#include "ruleset_file.hpp"

#include "files.hpp"
#include "json/quoted.hpp"
#include "json/record.hpp"
#include "tessil_error/core_error.hpp"
#include "tessil_error/try.hpp"
#include "tessil_policy/signed_ruleset.hpp"
#include "trusted_signers.hpp"

namespace corvanectl {

std::expected<tessil_policy::VerifiedRuleset, std::string> load_verified_ruleset(
    const std::string& file, const std::string& store, tessil_contracts::Timestamp now) {
  auto bytes = read_file(file, kDocumentLimit);
  if (!bytes) return std::unexpected(bytes.error().message());
  // Built once so that the parse failure names the file, escaped for display, and explains that
  // only signed documents are accepted here.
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

  // The trust store is read only after the document parses, so a malformed ruleset is reported
  // without touching the store; a store read error is returned as it is by TRY.
  const auto keys = TRY(trusted_keys(store));
  // Holds the message of the most recent key that failed, which the final error reports; it stays
  // empty when the store holds no keys.
  std::string last_error;
  for (const tessil_crypto::VerifyingKey& key : keys) {
    auto verified = tessil_policy::verify_signed_ruleset(*signed_ruleset, key, now,
                                                         tessil_policy::kRulesetAssociatedData);
    // The first key that verifies wins, and the later keys are not tried.
    if (verified) return std::move(*verified);
    // Without the library no key can verify: that is the one thing to say.
    if (verified.error().kind() == tessil_error::CoreErrorKind::LibraryUnavailable) {
      return std::unexpected(verified.error().message());
    }
    last_error = verified.error().message();
  }
  // Reached when no key verified, including when the store is empty; the number of keys tried goes
  // into the message.
  return std::unexpected(untrusted(kSignedRuleset, file, keys.size(), store, last_error));
}

std::expected<tessil_policy::PolicyRuleset, std::string> read_plain_ruleset(
    const std::string& file) {
  auto input = read_file(file, kDocumentLimit);
  if (!input) return std::unexpected(input.error().message());
  auto ruleset = json::read_document(std::move(*input), tessil_policy::read_policy_ruleset,
                                     json::Texts::composed);
  // Parse errors get a prefix so they read apart from file errors, which are returned unprefixed.
  if (!ruleset) return std::unexpected("ruleset parse: " + ruleset.error().message());
  return std::move(*ruleset);
}

std::expected<tessil_policy::VerifiedRuleset, std::string> load_ruleset(
    const std::string& file, const std::optional<std::string>& store,
    tessil_contracts::Timestamp now) {
  if (store) return load_verified_ruleset(file, *store, now);
  // Without a store the plain document must still pass the structural checks of
  // PolicyRuleset::verify; a read or parse failure returns early through TRY.
  auto verified = tessil_policy::PolicyRuleset::verify(TRY(read_plain_ruleset(file)));
  if (!verified) {
    return std::unexpected("ruleset is structurally invalid: " + verified.error().message());
  }
  return std::move(*verified);
}

}  // namespace corvanectl
