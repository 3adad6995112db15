// policy keygen, trust-key, list-trust and sign: where ruleset signers come
// from and which of them are trusted. policy eval and test: what a ruleset
// decides, for the people who write one.

#include <memory>
#include <optional>
#include <string>

#include "cli.hpp"
#include "commands.hpp"
#include "corvane_contracts/instance.hpp"
#include "corvane_engine/ruleset_policy_client.hpp"
#include "error_text.hpp"
#include "facts.hpp"
#include "files.hpp"
#include "json/quoted.hpp"
#include "json/record.hpp"
#include "json/writer.hpp"
#include "output.hpp"
#include "pellory_bundle/policy_cases.hpp"
#include "pellory_contracts/policy_bundle_body.hpp"
#include "ruleset_file.hpp"
#include "seed_file.hpp"
#include "tessil_crypto/hex.hpp"
#include "tessil_error/try.hpp"
#include "tessil_policy/sealed_signing_key.hpp"
#include "tessil_policy/signed_ruleset.hpp"
#include "trust.hpp"

namespace corvanectl {
namespace {

// Returned by keygen and sign before any other work when the context has no passphrase: keygen
// needs it to seal the new key, sign to open the sealed one.
constexpr const char* kPassphraseRequired =
    "a passphrase is required (--passphrase or CORVANE_POLICY_PASSPHRASE) to seal/open the "
    "ruleset-signing key";

// Option values for `policy keygen`. The declare function and the run lambda share one instance
// through a shared_ptr, so what the parser writes is there when the command runs.
struct PolicyKeygen {
  std::string out;
};
// Filled by `policy trust-key`; run_policy_trust_key locks, loads, updates and saves `trust_store`
// in that order.
struct PolicyTrustKey {
  std::string trust_store;
  // Exactly one of the two.
  std::optional<std::string> add;
  // When set, the file is read through read_public_key_file and turned back into key text, so the
  // store receives the same text form `--add` would give it.
  std::optional<std::string> add_file;
};
struct PolicyListTrust {
  std::string trust_store;
};
// `out` may not name either input file; run_policy_sign refuses that before reading anything.
struct PolicySign {
  std::string input;
  std::string signing_key;
  std::string out;
};
struct PolicyEval {
  std::string ruleset;
  std::string action;
  std::vector<std::string> facts;  // "key=value", in command-line order
  // Absent: RULESET is read as a plain ruleset. Present: RULESET must be a signed ruleset that
  // verifies against a key of this store.
  std::optional<std::string> trust_store;
};
// Same ruleset options as PolicyEval; `cases` is the JSON file of test cases.
struct PolicyTestCases {
  std::string ruleset;
  std::string cases;
  std::optional<std::string> trust_store;
};

// The nil ids and template version 1 it describes come from eval_instance below, so changing one
// means changing the other.
constexpr const char* kPolicyEvalLongAbout =
    "Show what a ruleset decides for one action, with the input a run's `policy_check` step "
    "would give it.\n\n"
    "The input is the engine's own: the facts given, the engine as system actor, resource type "
    "`workflow_instance`, product `corvane`, requested now. What only a running instance has is "
    "fixed: the instance, tenant, workspace, template and step ids are all the nil UUID "
    "(00000000-0000-0000-0000-000000000000) and the template version is 1, which is what a "
    "rule testing them sees; the input hash changes only with the facts, the action and the "
    "time.";

constexpr const char* kRulesetOptionHelp =
    "A plain ruleset document (as `policy sign --in` takes it), or with `--trust-store` a "
    "signed ruleset, verified as `run --ruleset` verifies it";
constexpr const char* kDevTrustStoreHelp =
    "Present => RULESET is a signed ruleset whose signature must verify against a key of this "
    "trust store";

// The instance a policy check is asked about, reduced to what an evaluation
// outside a run knows: the facts. Everything a run would have assigned is the
// nil id, so the input is the same every time for the same facts.
corvane_contracts::WorkflowInstance eval_instance(corvane_contracts::Facts facts,
                                                  tessil_contracts::Timestamp now) {
  // Built positionally, so the order must follow WorkflowInstance's fields. The ids are
  // default-constructed, and the status is Running. The facts are moved in, `now` is the
  // timestamp, and the rest are left empty. For the same facts, only the action and the time can
  // change what the rules see.
  return corvane_contracts::WorkflowInstance{1,
                                             corvane_contracts::InstanceId(),
                                             tessil_contracts::TenantId(),
                                             tessil_contracts::WorkspaceId(),
                                             corvane_contracts::TemplateId(),
                                             1,
                                             "policy-eval",
                                             corvane_contracts::InstanceStatus::Running,
                                             corvane_contracts::StepId(),
                                             std::move(facts),
                                             {},
                                             {},
                                             {},
                                             {},
                                             now,
                                             std::nullopt};
}

// Joins the matched rule ids with ", ", adding a set rule name in parentheses, both escaped for
// display. Rules r1 named "deny" and r2 unnamed give "r1 (deny), r2". An empty list gives "none",
// so the line is never blank.
std::string matched_rules_text(const tessil_policy::PolicyDecision& decision) {
  if (decision.matched_rules.empty()) return "none";
  std::string text;
  for (const tessil_policy::MatchedRule& rule : decision.matched_rules) {
    if (!text.empty()) text += ", ";
    text += json::escape_for_display(rule.rule_id);
    if (rule.rule_name) text += " (" + json::escape_for_display(*rule.rule_name) + ")";
  }
  return text;
}

// Order: passphrase, new key, id source, sealed record, file. The public key is never written to a
// file here, only printed, together with its fingerprint, for `policy trust-key`.
CommandResult run_policy_keygen(const Context& context, const PolicyKeygen& args) {
  if (!context.passphrase) return std::unexpected(kPassphraseRequired);
  // Generation can fail; the error is passed on as text and nothing is written.
  const auto key = tessil_crypto::SigningKey::generate();
  if (!key) return error_text(key.error());
  tessil_contracts::IdSource& ids = TRY(context.ids.source());
  const auto record =
      tessil_policy::new_sealed_signing_key(*key, *context.passphrase, context.now, ids);
  if (!record) return error_text(record.error());
  // FileMode::Secret: the human message reports the result as 0600. If the write fails, the
  // generated key is gone with the process.
  if (auto written = write_file(args.out, tessil_policy::sealed_signing_key_file_text(*record),
                                FileMode::Secret);
      !written) {
    return error_text(written.error());
  }

  // The hex of this key is the form `policy trust-key --add` takes, so the message can show the
  // exact command.
  const tessil_crypto::VerifyingKey public_key = key->verifying_key();
  const std::string public_hex = tessil_crypto::to_hex(public_key.bytes());
  const std::string fingerprint = public_key.fingerprint().to_hex();
  json::Object result;
  result.add("public_key", public_hex);
  result.add("fingerprint", fingerprint);
  // emit_result shows the JSON object or the human text, depending on context.json.
  return emit_result(context.json, json::Value(std::move(result)),
                     "sealed ruleset-signing key written to " + json::escape_for_display(args.out) +
                         " (0600)\npublic key (trust it with `policy trust-key --add " +
                         public_hex + "`)\nfingerprint: " + fingerprint);
}

CommandResult run_policy_trust_key(const Context& context, const PolicyTrustKey& args) {
  // Checked before the lock is taken, so a refused key leaves nothing behind,
  // not even a lock file.
  const auto key_text = [&]() -> std::expected<std::string, std::string> {
    // TRY inside the lambda returns from the lambda, not from run_policy_trust_key, so a failure
    // arrives as key_text's error below.
    if (args.add_file) return public_key_text(TRY(read_public_key_file(*args.add_file)));
    // Parsed only to refuse bad text; the store gets `--add` exactly as typed.
    TRY(parse_trusted_key(*args.add));
    return *args.add;
  }();
  if (!key_text) return std::unexpected(key_text.error());
  // Held from the read to the rename, so a concurrent trust-key cannot write
  // back a store that misses this key.
  const auto lock = TRY(TrustStore::lock(args.trust_store));
  // Loaded after the lock is taken, so it holds every key saved before this call.
  auto store = TRY(TrustStore::load(args.trust_store));
  TRY(store.add_key(*key_text));
  TRY(store.save(args.trust_store));

  // The store's total after the add, not the number added by this call.
  const std::size_t count = store.trusted_keys().size();
  json::Object result;
  result.add("trusted_keys", json::Value::unsigned_integer(count));
  return emit_result(
      context.json, json::Value(std::move(result)),
      json::escape_for_display(args.trust_store) + " now trusts " + std::to_string(count) + " key(s) for ruleset signing");
}

// Read-only, so no lock is taken; a concurrent trust-key may save a newer store right after.
CommandResult run_policy_list_trust(const Context& context, const PolicyListTrust& args) {
  const auto store = TRY(TrustStore::load(args.trust_store));

  // With --json the output is the bare array of key strings, and an empty store gives an empty
  // array.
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
  // Refuses when `out` names the ruleset or the key, so a signed result can never overwrite what
  // it was made from.
  TRY(refuse_output_over_input(args.out, {args.input, args.signing_key}));

  // The ruleset is read and validated before the key is touched, so an
  // invalid ruleset is refused whatever the state of the key.
  auto verified = tessil_policy::PolicyRuleset::verify(TRY(read_plain_ruleset(args.input)));
  if (!verified) {
    return std::unexpected("ruleset is structurally invalid, refusing to sign: " +
                           verified.error().message());
  }

  // Read with kKeyFileLimit; a larger or non-regular file fails here.
  auto key_file = read_regular_file(args.signing_key, kKeyFileLimit);
  if (!key_file) return error_text(key_file.error());
  auto record = tessil_policy::parse_sealed_signing_key(std::move(*key_file));
  if (!record) {
    return std::unexpected("signing key " + json::escape_for_display(args.signing_key) + ": " + record.error().message());
  }
  // Fails, ending the command before any signing, when the record cannot be opened with this
  // passphrase at `now`.
  const auto key = tessil_policy::open_sealed_signing_key(*record, *context.passphrase, context.now);
  if (!key) return error_text(key.error());
  tessil_contracts::IdSource& ids = TRY(context.ids.source());

  // The associated data is copied into the vector of strings that sign_ruleset takes; `verified`
  // is the ruleset checked above.
  auto signed_ruleset = tessil_policy::sign_ruleset(
      *verified, *key, context.now,
      std::vector<std::string>(tessil_policy::kRulesetAssociatedData.begin(),
                               tessil_policy::kRulesetAssociatedData.end()),
      ids);
  if (!signed_ruleset) return error_text(signed_ruleset.error());
  // Written with FileMode::Keep, where keygen uses FileMode::Secret for the sealed key.
  if (auto written =
          write_file(args.out, json::write_pretty(signed_ruleset->to_json()), FileMode::Keep);
      !written) {
    return error_text(written.error());
  }

  json::Object result;
  result.add("signed", true);
  // A path is any bytes; the JSON result must stay valid UTF-8 whatever it is.
  result.add("out", display_path(args.out));
  // The signer is shown as public key hex, the same form list-trust prints, so the two can be
  // compared by eye.
  return emit_result(context.json, json::Value(std::move(result)),
                     "signed ruleset written to " + json::escape_for_display(args.out) +
                         " (signer: " + tessil_crypto::to_hex(key->verifying_key().bytes()) + ")");
}

// Facts are parsed first, so a malformed `--fact` fails before the ruleset is read. The ruleset is
// loaded plain or verified, according to `--trust-store`, and a client built over it at `now`
// evaluates the action against eval_instance.
CommandResult run_policy_eval(const Context& context, const PolicyEval& args) {
  auto facts = TRY(parse_facts(args.facts));
  tessil_contracts::IdSource& ids = TRY(context.ids.source());
  auto ruleset = TRY(load_ruleset(args.ruleset, args.trust_store, context.now));
  const auto client =
      corvane_engine::RulesetPolicyClient::create(std::move(ruleset), context.now, ids);
  if (!client) return error_text(client.error());
  const auto decision =
      client->evaluate(args.action, eval_instance(std::move(facts), context.now));
  if (!decision) return error_text(decision.error());
  // JSON output is the decision's own to_json. Text output is five lines: decision, severity,
  // matched rules, explanation and input hash. Decision and severity use their JSON names.
  return emit_result(
      context.json, tessil_policy::to_json(*decision),
      "decision: " + std::string(tessil_policy::kDecisionNames.json_name(decision->decision)) +
          "\nseverity: " +
          std::string(tessil_policy::kPolicySeverityNames.json_name(decision->severity)) +
          "\nmatched rules: " + matched_rules_text(*decision) +
          "\nexplanation: " + json::escape_for_display(decision->explanation) +
          "\ninput hash: " + decision->input_hash.to_string());
}

// Reads at most kDocumentLimit bytes and parses a JSON array of policy tests with composed texts.
// One bad case fails the whole file, and the message names the file.
std::expected<std::vector<pellory_contracts::PolicyTest>, std::string> read_cases(
    const std::string& file) {
  auto bytes = read_file(file, kDocumentLimit);
  if (!bytes) return error_text(bytes.error());
  auto cases = json::read_document(
      std::move(*bytes),
      [](json::Element list) { return json::read_array(list, pellory_contracts::read_policy_test); },
      json::Texts::composed);
  if (!cases) {
    return std::unexpected(json::escape_for_display(file) +
                           ": not a list of policy test cases: " + cases.error().message());
  }
  return std::move(*cases);
}

CommandResult run_policy_test(const Context& context, const PolicyTestCases& args) {
  const auto ruleset = TRY(load_ruleset(args.ruleset, args.trust_store, context.now));
  const auto cases = TRY(read_cases(args.cases));
  // A run of no cases would pass and vouch for a ruleset nothing checked.
  if (cases.empty()) {
    return std::unexpected(json::escape_for_display(args.cases) +
                           ": no policy test cases \u2014 nothing was tested");
  }
  // Taken only after the ruleset and the cases have been read and found non-empty.
  tessil_contracts::IdSource& ids = TRY(context.ids.source());
  const auto results = pellory_bundle::run_policy_cases(ruleset.ruleset(), cases, context.now, ids);
  // Results are emitted before the failure check, so every case's line appears even when the
  // command then fails.
  TRY(emit(context.json, json::write_compact(pellory_bundle::policy_cases_json(results)),
           pellory_bundle::policy_cases_text(results)));
  // One failed case is enough to fail the command, with policy_cases_failed's summary as the
  // error; Done only when every case passed.
  if (pellory_bundle::failed_cases(results) != 0) {
    return std::unexpected(pellory_bundle::policy_cases_failed(results));
  }
  return Outcome::Done;
}

// Each declare function makes its own option struct and captures it in the run lambda, which keeps
// it alive as long as the command.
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
      "Explicitly trust a ruleset-signer's public key. Never automatic: a signed ruleset from a "
      "key not added here is refused, however well-formed it is. The same goes for a template "
      "publisher's key in a publisher trust store, and a policy service's in a pin",
      [args](const Context& context) { return run_policy_trust_key(context, *args); });
  command.add_option("--trust-store", args->trust_store).type_name("TRUST_STORE").required();
  const OptionDeclaration add =
      command
          .add_text_option("--add", args->add,
                           "64-char hex Ed25519 public key to trust (printed by `policy keygen`). "
                           "A publisher's is printed by `public-key`")
          .type_name("ADD");
  const OptionDeclaration add_file =
      command
          .add_option("--add-file", args->add_file,
                      "Or the public key file `keygen --public-out` wrote, instead of --add")
          .type_name("FILE");
  // Enforces PolicyTrustKey's exactly-one rule at parse time, so run_policy_trust_key can
  // dereference `add` whenever `add_file` is empty.
  command.require_one_of(add, add_file);
}

void declare_policy_list_trust_command(CLI::App& policy, CommandTable& table) {
  const auto args = std::make_shared<PolicyListTrust>();
  CommandDeclaration command = add_command(
      policy, table, "list-trust",
      "List the keys currently trusted for ruleset signing. Any other trust store (a publisher "
      "store, a service pin) lists the same way",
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

// RULESET, plain or, with --trust-store, signed: how policy eval and test read
// the ruleset they are about.
void add_ruleset_options(CommandDeclaration& command, std::string& ruleset,
                         std::optional<std::string>& trust_store) {
  // RULESET is positional and required; whether it is read as plain or signed depends on
  // `--trust-store`.
  command.add_option("RULESET", ruleset, kRulesetOptionHelp).required();
  command.add_option("--trust-store", trust_store, kDevTrustStoreHelp).type_name("TRUST_STORE");
}

void declare_policy_eval_command(CLI::App& policy, CommandTable& table) {
  const auto args = std::make_shared<PolicyEval>();
  CommandDeclaration command = add_command(
      policy, table, "eval",
      "Evaluate a ruleset for one action and the given facts, as a `policy_check` step would, "
      "and show the decision",
      [args](const Context& context) { return run_policy_eval(context, *args); });
  // The long help spells out the fixed input eval_instance builds.
  command.set_long_about(kPolicyEvalLongAbout);
  add_ruleset_options(command, args->ruleset, args->trust_store);
  command
      .add_text_option("--action", args->action,
                  "The action as a `policy_check` step names it (`update.rollout`); the product "
                  "prefix `corvane:` is added")
      .type_name("ACTION")
      .required();
  // Repeated `--fact key=value` options are collected in command-line order; parse_facts checks
  // them when the command runs.
  declare_fact_option(command, args->facts);
}

void declare_policy_test_command(CLI::App& policy, CommandTable& table) {
  const auto args = std::make_shared<PolicyTestCases>();
  CommandDeclaration command = add_command(
      policy, table, "test",
      "Run a file of policy test cases against a ruleset: one line per case, then a summary; "
      "fails when any case does",
      [args](const Context& context) { return run_policy_test(context, *args); });
  add_ruleset_options(command, args->ruleset, args->trust_store);
  // The file is read by read_cases; an empty list makes the command fail, not pass.
  command
      .add_option("CASES", args->cases,
                  "A JSON list of test cases, each with name, input, action, expected_decision "
                  "and optional expect_rule")
      .required();
}

}  // namespace

void declare_policy_commands(CLI::App& parent, CommandTable& table) {
  CLI::App* group = add_command_group(
      parent, table, "policy",
      "Manage ruleset-signing keys, trust and signing \u2014 closes the ruleset-provenance hole "
      "(`run --ruleset` no longer accepts an unsigned or untrusted document)");
  // When add_command_group gives no group, none of the policy subcommands is declared.
  if (group == nullptr) return;
  CLI::App& policy = *group;
  declare_policy_keygen_command(policy, table);
  declare_policy_trust_key_command(policy, table);
  declare_policy_list_trust_command(policy, table);
  declare_policy_sign_command(policy, table);
  declare_policy_eval_command(policy, table);
  declare_policy_test_command(policy, table);
}

}  // namespace corvanectl
