// policy keygen, trust-key, list-trust and sign: where ruleset signers come
// from and which of them are trusted.

#include <memory>
#include <string>

#include "cli.hpp"
#include "commands.hpp"
#include "error_text.hpp"
#include "files.hpp"
#include "json/quoted.hpp"
#include "json/record.hpp"
#include "json/writer.hpp"
#include "output.hpp"
#include "ruleset_file.hpp"
#include "tessil_crypto/hex.hpp"
#include "tessil_error/try.hpp"
#include "tessil_policy/sealed_signing_key.hpp"
#include "tessil_policy/signed_ruleset.hpp"
#include "trust.hpp"

namespace corvanectl {
namespace {

constexpr const char* kPassphraseRequired =
    "a passphrase is required (--passphrase or CORVANE_POLICY_PASSPHRASE) to seal/open the "
    "ruleset-signing key";

struct PolicyKeygen {
  std::string out;
};
struct PolicyTrustKey {
  std::string trust_store;
  std::string add;
};
struct PolicyListTrust {
  std::string trust_store;
};
struct PolicySign {
  std::string input;
  std::string signing_key;
  std::string out;
};

CommandResult run_policy_keygen(const Context& context, const PolicyKeygen& args) {
  if (!context.passphrase) return std::unexpected(kPassphraseRequired);
  const auto key = tessil_crypto::SigningKey::generate();
  if (!key) return error_text(key.error());
  tessil_contracts::IdSource& ids = TRY(context.ids.source());
  const auto record =
      tessil_policy::new_sealed_signing_key(*key, *context.passphrase, context.now, ids);
  if (!record) return error_text(record.error());
  if (auto written = write_file(args.out, tessil_policy::sealed_signing_key_file_text(*record),
                                FileMode::Secret);
      !written) {
    return error_text(written.error());
  }

  const tessil_crypto::VerifyingKey public_key = key->verifying_key();
  const std::string public_hex = tessil_crypto::to_hex(public_key.bytes());
  const std::string fingerprint = public_key.fingerprint().to_hex();
  json::Object result;
  result.add("public_key", public_hex);
  result.add("fingerprint", fingerprint);
  return emit_result(context.json, json::Value(std::move(result)),
                     "sealed ruleset-signing key written to " + json::escape_for_display(args.out) +
                         " (0600)\npublic key (trust it with `policy trust-key --add " +
                         public_hex + "`)\nfingerprint: " + fingerprint);
}

CommandResult run_policy_trust_key(const Context& context, const PolicyTrustKey& args) {
  // Checked before the lock is taken, so a refused key leaves nothing behind,
  // not even a lock file.
  TRY(parse_trusted_key(args.add));
  // Held from the read to the rename, so a concurrent trust-key cannot write
  // back a store that misses this key.
  const auto lock = TRY(TrustStore::lock(args.trust_store));
  auto store = TRY(TrustStore::load(args.trust_store));
  TRY(store.add_key(args.add));
  TRY(store.save(args.trust_store));

  const std::size_t count = store.trusted_keys().size();
  json::Object result;
  result.add("trusted_keys", json::Value::unsigned_integer(count));
  return emit_result(
      context.json, json::Value(std::move(result)),
      json::escape_for_display(args.trust_store) + " now trusts " + std::to_string(count) + " key(s) for ruleset signing");
}

CommandResult run_policy_list_trust(const Context& context, const PolicyListTrust& args) {
  const auto store = TRY(TrustStore::load(args.trust_store));

  const auto& keys = store.trusted_keys();
  json::Array entries;
  std::string human;
  if (keys.empty()) {
    human = json::escape_for_display(args.trust_store) + " trusts no keys \u2014 every signed ruleset will be refused";
  } else {
    human = json::escape_for_display(args.trust_store) + " trusts " + std::to_string(keys.size()) + " key(s):\n";
    for (const std::string& key : keys) {
      entries.emplace_back(key);
      // The store is a file anyone may have edited: an entry holding a line
      // break would show as two.
      human += "  " + json::escape_for_display(key) + "\n";
    }
  }
  return emit_result(context.json, json::Value(std::move(entries)), human);
}

CommandResult run_policy_sign(const Context& context, const PolicySign& args) {
  if (!context.passphrase) return std::unexpected(kPassphraseRequired);
  TRY(refuse_output_over_input(args.out, {args.input, args.signing_key}));

  // The ruleset is read and validated before the key is touched, so an
  // invalid ruleset is refused whatever the state of the key.
  auto input = read_file(args.input, kDocumentLimit);
  if (!input) return error_text(input.error());
  auto ruleset = json::read_document(std::move(*input), tessil_policy::read_policy_ruleset,
                                    json::Texts::composed);
  if (!ruleset) return std::unexpected("ruleset parse: " + ruleset.error().message());
  auto verified = tessil_policy::PolicyRuleset::verify(std::move(*ruleset));
  if (!verified) {
    return std::unexpected("ruleset is structurally invalid, refusing to sign: " +
                           verified.error().message());
  }

  auto key_file = read_regular_file(args.signing_key, kKeyFileLimit);
  if (!key_file) return error_text(key_file.error());
  auto record = tessil_policy::parse_sealed_signing_key(std::move(*key_file));
  if (!record) {
    return std::unexpected("signing key " + json::escape_for_display(args.signing_key) + ": " + record.error().message());
  }
  const auto key = tessil_policy::open_sealed_signing_key(*record, *context.passphrase, context.now);
  if (!key) return error_text(key.error());
  tessil_contracts::IdSource& ids = TRY(context.ids.source());

  auto signed_ruleset = tessil_policy::sign_ruleset(
      *verified, *key, context.now,
      std::vector<std::string>(tessil_policy::kRulesetAssociatedData.begin(),
                               tessil_policy::kRulesetAssociatedData.end()),
      ids);
  if (!signed_ruleset) return error_text(signed_ruleset.error());
  if (auto written =
          write_file(args.out, json::write_pretty(signed_ruleset->to_json()), FileMode::Keep);
      !written) {
    return error_text(written.error());
  }

  json::Object result;
  result.add("signed", true);
  // A path is any bytes; the JSON result must stay valid UTF-8 whatever it is.
  result.add("out", display_path(args.out));
  return emit_result(context.json, json::Value(std::move(result)),
                     "signed ruleset written to " + json::escape_for_display(args.out) +
                         " (signer: " + tessil_crypto::to_hex(key->verifying_key().bytes()) + ")");
}

void declare_policy_keygen_command(CLI::App& policy, CommandTable& table) {
  const auto args = std::make_shared<PolicyKeygen>();
  CommandDeclaration command = add_command(
      policy, table, "keygen",
      "Generate a new Ed25519 ruleset-signing key, sealed at rest under an Argon2id-derived key "
      "(never written as a plaintext seed). Requires `--passphrase`/`CORVANE_POLICY_PASSPHRASE`",
      [args](const Context& context) { return run_policy_keygen(context, *args); });
  command.add_option("--out", args->out).type_name("OUT").required();
}

void declare_policy_trust_key_command(CLI::App& policy, CommandTable& table) {
  const auto args = std::make_shared<PolicyTrustKey>();
  CommandDeclaration command = add_command(
      policy, table, "trust-key",
      "Explicitly trust a public key: a ruleset signer's, a template publisher's (in a publisher "
      "trust store) or a policy service's (in a pin). Never automatic: a signed ruleset or "
      "bundle from a key not added here is refused, however well-formed it is",
      [args](const Context& context) { return run_policy_trust_key(context, *args); },
      {{"--add", args->add}});
  command.add_option("--trust-store", args->trust_store).type_name("TRUST_STORE").required();
  command
      .add_option("--add", args->add,
                  "64-char hex Ed25519 public key to trust (printed by `policy keygen`, or by "
                  "`public-key` for a publisher)")
      .type_name("ADD")
      .required();
}

void declare_policy_list_trust_command(CLI::App& policy, CommandTable& table) {
  const auto args = std::make_shared<PolicyListTrust>();
  CommandDeclaration command = add_command(
      policy, table, "list-trust", "List the keys a trust store holds",
      [args](const Context& context) { return run_policy_list_trust(context, *args); });
  command.add_option("--trust-store", args->trust_store).type_name("TRUST_STORE").required();
}

void declare_policy_sign_command(CLI::App& policy, CommandTable& table) {
  const auto args = std::make_shared<PolicySign>();
  CommandDeclaration command = add_command(
      policy, table, "sign",
      "Sign an unsigned `PolicyRuleset` JSON document, producing the file `run --ruleset` "
      "accepts. Requires `--passphrase`/`CORVANE_POLICY_PASSPHRASE`",
      [args](const Context& context) { return run_policy_sign(context, *args); });
  command.add_option("--in", args->input, "The unsigned PolicyRuleset JSON document")
      .type_name("INPUT")
      .required();
  command
      .add_option("--signing-key", args->signing_key, "A sealed signing key from `policy keygen`")
      .type_name("SIGNING_KEY")
      .required();
  command.add_option("--out", args->out).type_name("OUT").required();
}

}  // namespace

void declare_policy_commands(CLI::App& parent, CommandTable& table) {
  CLI::App& policy = add_command_group(
      parent, "policy",
      "Manage ruleset-signing keys, trust and signing \u2014 closes the ruleset-provenance hole "
      "(`run --ruleset` no longer accepts an unsigned or untrusted document)");
  declare_policy_keygen_command(policy, table);
  declare_policy_trust_key_command(policy, table);
  declare_policy_list_trust_command(policy, table);
  declare_policy_sign_command(policy, table);
}

}  // namespace corvanectl
