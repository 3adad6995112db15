// keygen, sign and verify: the publisher key and template bundles.

#include <memory>
#include <optional>
#include <string>

#include "cli.hpp"
#include "commands.hpp"
#include "corvane_bundle/bundle.hpp"
#include "corvane_engine/validate.hpp"
#include "error_text.hpp"
#include "files.hpp"
#include "json/quoted.hpp"
#include "json/record.hpp"
#include "json/writer.hpp"
#include "output.hpp"
#include "seed_file.hpp"
#include "template_file.hpp"
#include "trusted_signers.hpp"
#include "tessil_crypto/secret.hpp"
#include "tessil_error/try.hpp"

namespace corvanectl {
namespace {

struct Keygen {
  std::string out;
  std::optional<std::string> public_out;
};
struct PublicKey {
  std::string key_file;
};
struct Sign {
  std::string template_path;
  std::string key_file;
  std::string out;
};
struct Verify {
  std::string bundle;
  // Exactly one of the two.
  std::optional<std::string> key_file;
  std::optional<std::string> trust_store;
};

// Each check that can refuse runs before anything is written, and the seed is written before the
// public key, so a failure there leaves a seed file but no public key file.
CommandResult run_keygen(const Context& context, const Keygen& args) {
  // Written over the seed, the public key would leave no way back to it. An
  // existing file is recognised before anything is written; two names of a
  // file that does not exist yet only once the seed is there.
  const auto public_over_seed = [&]() -> std::expected<void, std::string> {
    // Equal strings are refused even when no file by that name exists; same_file is asked only
    // when the two names differ.
    if (args.public_out && (*args.public_out == args.out || same_file(*args.public_out, args.out))) {
      return std::unexpected(json::escape_for_display(*args.public_out) + ": is the seed file " +
                             json::escape_for_display(args.out) +
                             "; the public key needs a file of its own");
    }
    return {};
  };
  // Checked before the key is generated, so a clash leaves no file behind.
  TRY(public_over_seed());
  const auto key = tessil_crypto::SigningKey::generate();
  if (!key) return error_text(key.error());
  std::string text = seed_file_text(*key);
  // The guard is held to the end of the function and covers the seed's text on every return below.
  const tessil_crypto::WipeOnExit wipe_text(text);
  if (auto written = write_file(args.out, text, FileMode::Secret); !written) {
    return std::unexpected(written.error().terse_text());
  }
  // Reached only once the seed file is on disk, which is what lets the second check recognise
  // another name for it.
  if (args.public_out) {
    TRY(public_over_seed());
    if (auto written =
            write_file(*args.public_out, public_key_file_text(key->verifying_key()),
                       FileMode::Public);
        !written) {
      return error_text(written.error());
    }
  }
  // The JSON field and the human text carry the same hex fingerprint.
  const std::string fingerprint = key->verifying_key().fingerprint().to_hex();
  json::Object result;
  result.add("fingerprint", fingerprint);
  // context.json selects between the JSON object and the human text; in the human text the path is
  // escaped for display.
  return emit_result(context.json, json::Value(std::move(result)),
                     "seed written to " + json::escape_for_display(args.out) +
                         " (0600)\npublic fingerprint: " + fingerprint);
}

// Prints what may be handed out of a seed file, never the seed.
CommandResult run_public_key(const Context& context, const PublicKey& args) {
  const auto key = TRY(read_seed_file(args.key_file));
  const std::string public_key = public_key_text(key.verifying_key());
  const std::string fingerprint = key.verifying_key().fingerprint().to_hex();
  json::Object result;
  result.add("public_key", public_key);
  result.add("fingerprint", fingerprint);
  return emit_result(context.json, json::Value(std::move(result)),
                     "public key: " + public_key + "\npublic fingerprint: " + fingerprint);
}

// Steps run in a set order: the output path is checked against both inputs, the template is loaded
// and validated, and only then is the seed read and the bundle sealed and written.
CommandResult run_sign(const Context& context, const Sign& args) {
  // A --out that names the template or the seed file is refused before either is read, so neither
  // input can be overwritten.
  TRY(refuse_output_over_input(args.out, {args.template_path, args.key_file}));
  auto workflow_template = TRY(load_template_file(args.template_path));
  // A template that fails validation is never signed, and the seed file is not even opened.
  if (auto valid = corvane_engine::validate(workflow_template); !valid) {
    return error_text(valid.error());
  }
  const auto key = TRY(read_seed_file(args.key_file));
  // The id source can itself fail to be had; TRY turns that into the command's error.
  tessil_contracts::IdSource& ids = TRY(context.ids.source());

  // The template is moved into seal; the id source supplies a fresh KeyId and is passed on too,
  // and the time is the context's.
  auto bundle =
      corvane_bundle::seal(std::move(workflow_template), key, ids.next<tessil_contracts::KeyId>(),
                           context.now, std::nullopt, ids);
  if (!bundle) return error_text(bundle.error());
  if (auto written = write_file(args.out, json::write_pretty(bundle->to_json()), FileMode::Keep);
      !written) {
    return std::unexpected(written.error().terse_text());
  }

  json::Object result;
  result.add("signed", true);
  // A path is any bytes; the JSON result must stay valid UTF-8 whatever it is.
  result.add("out", display_path(args.out));
  return emit_result(context.json, json::Value(std::move(result)),
                     "signed bundle written to " + json::escape_for_display(args.out));
}

// Opens the bundle either with a seed file's public half or with a trust store, then reports the
// template's name and version.
CommandResult run_verify(const Context& context, const Verify& args) {
  auto bundle = TRY(load_bundle_file(args.bundle));
  // The template, and the fingerprint of the store's key that opened it: a
  // seed file's key needs no naming.
  struct Verified {
    corvane_contracts::WorkflowTemplate workflow_template;
    std::optional<std::string> publisher_fingerprint;
  };
  // Called at once, so that a TRY inside returns from this lambda and both branches give one
  // Verified or one error text.
  const auto verified = [&]() -> std::expected<Verified, std::string> {
    if (args.key_file) {
      const auto key = TRY(read_seed_file(*args.key_file));
      auto opened = corvane_bundle::open(std::move(bundle), key.verifying_key(), context.now);
      if (!opened) return error_text(opened.error());
      return Verified{std::move(*opened), std::nullopt};
    }
    // Reached only when no key file was given; require_one_of in declare_verify_command is what
    // ensures a trust store then.
    auto opened =
        TRY(open_trusted_bundle(std::move(bundle), args.bundle, *args.trust_store, context.now));
    return Verified{std::move(opened.workflow_template),
                    opened.publisher_key.fingerprint().to_hex()};
  }();
  // The error of either branch is returned unchanged.
  if (!verified) return std::unexpected(verified.error());

  const corvane_contracts::WorkflowTemplate& opened = verified->workflow_template;
  json::Object result;
  result.add("verified", true);
  result.add("name", opened.name);
  // The version is an unsigned number in the JSON; in the human text a template named deploy at
  // version 3 reads "verified: deploy v3".
  result.add("version", json::Value::unsigned_integer(opened.version));
  std::string human =
      "verified: " + json::escape_for_display(opened.name) + " v" + std::to_string(opened.version);
  // Only the trust-store branch names a publisher, so only then does either output name a
  // fingerprint.
  if (verified->publisher_fingerprint) {
    result.add("publisher_fingerprint", *verified->publisher_fingerprint);
    human += " (publisher " + *verified->publisher_fingerprint + ")";
  }
  return emit_result(context.json, json::Value(std::move(result)), human);
}

}  // namespace

// The arguments live behind a shared pointer that both the parser's options and the handler lambda
// share, so they outlive this function, as the parser requires.
void declare_keygen_command(CLI::App& parent, CommandTable& table) {
  const auto args = std::make_shared<Keygen>();
  CommandDeclaration command =
      add_command(parent, table, "keygen",
                  "Generate a new template-bundle signing seed file (0600 on unix). "
                  "Unrelated to ruleset signing \u2014 see `policy keygen` for that",
                  [args](const Context& context) { return run_keygen(context, *args); });
  // A required positional: the seed file path.
  command.add_option("OUT", args->out).required();
  command
      .add_option("--public-out", args->public_out,
                  "Also write the public key file (a line naming it and the key's fingerprint, "
                  "then the key's 64 hex digits; mode 0644), which no seed reader accepts, for "
                  "`policy trust-key --add-file` on the machines that verify and run bundles")
      .type_name("PUBLIC_OUT");
}

void declare_public_key_command(CLI::App& parent, CommandTable& table) {
  const auto args = std::make_shared<PublicKey>();
  // The handler captures args, so the values the parser fills in are the ones run_public_key
  // reads.
  CommandDeclaration command = add_command(
      parent, table, "public-key",
      "Print the public key and fingerprint of a template-bundle seed file, never the seed: "
      "what a publisher trust store holds",
      [args](const Context& context) { return run_public_key(context, *args); });
  command.add_option("SEED_FILE", args->key_file).required();
}

void declare_sign_command(CLI::App& parent, CommandTable& table) {
  const auto args = std::make_shared<Sign>();
  CommandDeclaration command =
      add_command(parent, table, "sign", "Sign a published template into a bundle",
                  [args](const Context& context) { return run_sign(context, *args); });
  command.add_option("TEMPLATE", args->template_path).required();
  // Both options are required, so run_sign never sees an empty key file or output path.
  command.add_option("--key-file", args->key_file, "64-char hex Ed25519 seed file")
      .type_name("KEY_FILE")
      .required();
  command.add_option("--out", args->out).type_name("OUT").required();
}

void declare_verify_command(CLI::App& parent, CommandTable& table) {
  const auto args = std::make_shared<Verify>();
  CommandDeclaration command =
      add_command(parent, table, "verify",
                  "Verify a signed bundle against a publisher key (hex seed file's public half). "
                  "Or, preferred, against a publisher trust store of public keys",
                  [args](const Context& context) { return run_verify(context, *args); });
  command.add_option("BUNDLE", args->bundle).required();
  // Kept to pass to require_one_of; when this command's options are left out the declaration is
  // empty and that call does nothing.
  const OptionDeclaration trust_store =
      command
          .add_option("--trust-store", args->trust_store,
                      "Trust store of publisher public keys (`policy trust-key --trust-store "
                      "STORE --add HEX`), tried in file order. Preferred: the verifying machine "
                      "then holds no key that can sign")
          .type_name("TRUST_STORE");
  const OptionDeclaration key_file =
      command
          .add_option("--key-file", args->key_file,
                      "The publisher's seed file, whose public half verifies. It puts the signing "
                      "key on the machine that verifies; `--trust-store` needs only public keys")
          .type_name("KEY_FILE");
  // Neither option, or both, is a usage error naming both, raised once the line is parsed;
  // run_verify relies on this.
  command.require_one_of(trust_store, key_file);
}

}  // namespace corvanectl
