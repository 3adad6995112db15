// keygen, sign and verify: the publisher key and template bundles.

#include <memory>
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
#include "tessil_crypto/secret.hpp"
#include "tessil_error/try.hpp"

namespace corvanectl {
namespace {

struct Keygen {
  std::string out;
};
struct Sign {
  std::string template_path;
  std::string key_file;
  std::string out;
};
struct Verify {
  std::string bundle;
  std::string key_file;
};

CommandResult run_keygen(const Context& context, const Keygen& args) {
  const auto key = tessil_crypto::SigningKey::generate();
  if (!key) return error_text(key.error());
  std::string text = seed_file_text(*key);
  const tessil_crypto::WipeOnExit wipe_text(text);
  if (auto written = write_file(args.out, text, FileMode::Secret); !written) {
    return std::unexpected(written.error().terse_text());
  }
  const std::string fingerprint = key->verifying_key().fingerprint().to_hex();
  json::Object result;
  result.add("fingerprint", fingerprint);
  return emit_result(context.json, json::Value(std::move(result)),
                     "seed written to " + json::escape_for_display(args.out) + " (0600)\npublic fingerprint: " + fingerprint);
}

CommandResult run_sign(const Context& context, const Sign& args) {
  TRY(refuse_output_over_input(args.out, {args.template_path, args.key_file}));
  auto workflow_template = TRY(load_template_file(args.template_path));
  if (auto valid = corvane_engine::validate(workflow_template, context.hash_key); !valid) {
    return error_text(valid.error());
  }
  const auto key = TRY(read_seed_file(args.key_file));
  tessil_contracts::IdSource& ids = TRY(context.ids.source());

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

CommandResult run_verify(const Context& context, const Verify& args) {
  auto bytes = read_file(args.bundle, kDocumentLimit);
  if (!bytes) return std::unexpected(bytes.error().terse_text());
  auto bundle = json::read_document(std::move(*bytes), corvane_bundle::read_template_bundle,
                                    json::Texts::composed);
  if (!bundle) return std::unexpected("bundle parse: " + bundle.error().message());

  const auto key = TRY(read_seed_file(args.key_file));
  auto opened = corvane_bundle::open(std::move(*bundle), key.verifying_key(), context.now);
  if (!opened) return error_text(opened.error());

  json::Object result;
  result.add("verified", true);
  result.add("name", opened->name);
  result.add("version", json::Value::unsigned_integer(opened->version));
  return emit_result(context.json, json::Value(std::move(result)),
                     "verified: " + json::escape_for_display(opened->name) + " v" +
                         std::to_string(opened->version));
}

}  // namespace

void declare_keygen_command(CLI::App& parent, CommandTable& table) {
  const auto args = std::make_shared<Keygen>();
  CommandDeclaration command =
      add_command(parent, table, "keygen",
                  "Generate a new template-bundle signing seed file (0600 on unix). "
                  "Unrelated to ruleset signing \u2014 see `policy keygen` for that",
                  [args](const Context& context) { return run_keygen(context, *args); });
  command.add_option("OUT", args->out).required();
}

void declare_sign_command(CLI::App& parent, CommandTable& table) {
  const auto args = std::make_shared<Sign>();
  CommandDeclaration command =
      add_command(parent, table, "sign", "Sign a published template into a bundle",
                  [args](const Context& context) { return run_sign(context, *args); });
  command.add_option("TEMPLATE", args->template_path).required();
  command.add_option("--key-file", args->key_file, "64-char hex Ed25519 seed file")
      .type_name("KEY_FILE")
      .required();
  command.add_option("--out", args->out).type_name("OUT").required();
}

void declare_verify_command(CLI::App& parent, CommandTable& table) {
  const auto args = std::make_shared<Verify>();
  CommandDeclaration command =
      add_command(parent, table, "verify",
                  "Verify a signed bundle against a publisher key (hex seed file's public half)",
                  [args](const Context& context) { return run_verify(context, *args); });
  command.add_option("BUNDLE", args->bundle).required();
  command.add_option("--key-file", args->key_file).type_name("KEY_FILE").required();
}

}  // namespace corvanectl
