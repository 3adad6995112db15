// policy keygen, trust-key, list-trust and sign: where ruleset signers come
// from and which of them are trusted.

#include "commands.hpp"
#include "files.hpp"
#include "json/record.hpp"
#include "json/writer.hpp"
#include "output.hpp"
#include "ruleset_file.hpp"
#include "tessil_crypto/hex.hpp"
#include "tessil_policy/sealed_signing_key.hpp"
#include "tessil_policy/signed_ruleset.hpp"
#include "trust.hpp"

namespace corvanectl {
namespace {

constexpr const char* kPassphraseRequired =
    "a passphrase is required (--passphrase or CORVANE_POLICY_PASSPHRASE) to seal/open the "
    "ruleset-signing key";

}  // namespace

CommandResult run_policy_keygen(const Context& context, const PolicyKeygen& args) {
  if (!context.passphrase) return std::unexpected(kPassphraseRequired);
  const tessil_crypto::SigningKey key = tessil_crypto::SigningKey::generate();
  auto record =
      tessil_policy::new_sealed_signing_key(key, *context.passphrase, context.now, context.ids);
  if (!record) return std::unexpected(record.error().message());
  if (auto written = write_file(args.out, tessil_policy::sealed_signing_key_file_text(*record),
                                FileMode::Secret);
      !written) {
    return std::unexpected(written.error().message());
  }

  const tessil_crypto::VerifyingKey public_key = key.verifying_key();
  const std::string public_hex = tessil_crypto::to_hex(public_key.bytes());
  const std::string fingerprint = public_key.fingerprint().to_hex();
  json::Object result;
  result.add("public_key", public_hex);
  result.add("fingerprint", fingerprint);
  return emit_result(context.json, json::Value(std::move(result)),
                     "sealed ruleset-signing key written to " + args.out +
                         " (0600)\npublic key (trust it with `policy trust-key --add " +
                         public_hex + "`)\nfingerprint: " + fingerprint);
}

CommandResult run_policy_trust_key(const Context& context, const PolicyTrustKey& args) {
  auto store = TrustStore::load(args.trust_store);
  if (!store) return std::unexpected(std::move(store).error());
  if (auto added = store->add_key(args.add); !added) return std::unexpected(added.error());
  if (auto saved = store->save(args.trust_store); !saved) return std::unexpected(saved.error());

  const std::size_t count = store->trusted_keys().size();
  json::Object result;
  result.add("trusted_keys", json::Value::unsigned_integer(count));
  return emit_result(
      context.json, json::Value(std::move(result)),
      args.trust_store + " now trusts " + std::to_string(count) + " key(s) for ruleset signing");
}

CommandResult run_policy_list_trust(const Context& context, const PolicyListTrust& args) {
  auto store = TrustStore::load(args.trust_store);
  if (!store) return std::unexpected(std::move(store).error());

  const auto& keys = store->trusted_keys();
  json::Array entries;
  std::string human;
  if (keys.empty()) {
    human = args.trust_store + " trusts no keys \u2014 every signed ruleset will be refused";
  } else {
    human = args.trust_store + " trusts " + std::to_string(keys.size()) + " key(s):\n";
    for (const std::string& key : keys) {
      entries.emplace_back(key);
      human += "  " + key + "\n";
    }
  }
  return emit_result(context.json, json::Value(std::move(entries)), human);
}

CommandResult run_policy_sign(const Context& context, const PolicySign& args) {
  if (!context.passphrase) return std::unexpected(kPassphraseRequired);

  // The ruleset is read and validated before the key is touched, so an
  // invalid ruleset is refused whatever the state of the key.
  auto input = read_file(args.input);
  if (!input) return std::unexpected(input.error().message());
  auto ruleset = json::read_document(std::move(*input), tessil_policy::read_policy_ruleset);
  if (!ruleset) return std::unexpected("ruleset parse: " + ruleset.error().message());
  auto verified = tessil_policy::PolicyRuleset::verify(std::move(*ruleset));
  if (!verified) {
    return std::unexpected("ruleset is structurally invalid, refusing to sign: " +
                           verified.error().message());
  }

  auto key_file = read_file(args.signing_key);
  if (!key_file) return std::unexpected(key_file.error().message());
  auto record = tessil_policy::parse_sealed_signing_key(std::move(*key_file));
  if (!record) {
    return std::unexpected("signing key " + args.signing_key + ": " + record.error().message());
  }
  auto key = tessil_policy::open_sealed_signing_key(*record, *context.passphrase, context.now);
  if (!key) return std::unexpected(key.error().message());

  auto signed_ruleset = tessil_policy::sign_ruleset(
      *verified, *key, context.now,
      std::vector<std::string>(tessil_policy::kRulesetAssociatedData.begin(),
                               tessil_policy::kRulesetAssociatedData.end()),
      context.ids);
  if (!signed_ruleset) return std::unexpected(signed_ruleset.error().message());
  if (auto written =
          write_file(args.out, json::write_pretty(signed_ruleset->to_json()), FileMode::Keep);
      !written) {
    return std::unexpected(written.error().message());
  }

  json::Object result;
  result.add("signed", true);
  // A path is any bytes; the JSON result must stay valid UTF-8 whatever it is.
  result.add("out", display_path(args.out));
  return emit_result(context.json, json::Value(std::move(result)),
                     "signed ruleset written to " + args.out +
                         " (signer: " + tessil_crypto::to_hex(key->verifying_key().bytes()) + ")");
}

}  // namespace corvanectl
