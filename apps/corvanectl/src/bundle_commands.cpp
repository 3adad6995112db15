// keygen, sign and verify: the publisher key and template bundles.

#include "commands.hpp"
#include "corvane_bundle/bundle.hpp"
#include "corvane_engine/validate.hpp"
#include "files.hpp"
#include "json/record.hpp"
#include "json/writer.hpp"
#include "output.hpp"
#include "seed_file.hpp"
#include "template_file.hpp"
#include "tessil_crypto/secret.hpp"

namespace corvanectl {

CommandResult run_keygen(const Context& context, const Keygen& args) {
  const tessil_crypto::SigningKey key = tessil_crypto::SigningKey::generate();
  std::string text = seed_file_text(key);
  const tessil_crypto::WipeOnExit wipe_text(text);
  if (auto written = write_file(args.out, text, FileMode::Secret); !written) {
    return std::unexpected(written.error().system_text());
  }
  const std::string fingerprint = key.verifying_key().fingerprint().to_hex();
  json::Object result;
  result.add("fingerprint", fingerprint);
  return emit_result(context.json, json::Value(std::move(result)),
                     "seed written to " + args.out + " (0600)\npublic fingerprint: " + fingerprint);
}

CommandResult run_sign(const Context& context, const Sign& args) {
  auto workflow_template = load_template_file(args.template_path);
  if (!workflow_template) return std::unexpected(std::move(workflow_template).error());
  if (auto valid = corvane_engine::validate(*workflow_template); !valid) {
    return std::unexpected(valid.error().message());
  }
  auto key = read_seed_file(args.key_file);
  if (!key) return std::unexpected(std::move(key).error());

  auto bundle = corvane_bundle::seal(std::move(*workflow_template), *key,
                                     context.ids.next<tessil_contracts::KeyId>(), context.now,
                                     std::nullopt, context.ids);
  if (!bundle) return std::unexpected(bundle.error().message());
  if (auto written = write_file(args.out, json::write_pretty(bundle->to_json()), FileMode::Keep);
      !written) {
    return std::unexpected(written.error().system_text());
  }

  json::Object result;
  result.add("signed", true);
  // A path is any bytes; the JSON result must stay valid UTF-8 whatever it is.
  result.add("out", display_path(args.out));
  return emit_result(context.json, json::Value(std::move(result)),
                     "signed bundle written to " + args.out);
}

CommandResult run_verify(const Context& context, const Verify& args) {
  auto bytes = read_file(args.bundle);
  if (!bytes) return std::unexpected(bytes.error().system_text());
  auto bundle = json::read_document(std::move(*bytes), corvane_bundle::read_template_bundle);
  if (!bundle) return std::unexpected("bundle parse: " + bundle.error().message());

  auto key = read_seed_file(args.key_file);
  if (!key) return std::unexpected(std::move(key).error());
  auto opened = corvane_bundle::open(std::move(*bundle), key->verifying_key(), context.now);
  if (!opened) return std::unexpected(opened.error().message());

  json::Object result;
  result.add("verified", true);
  result.add("name", opened->name);
  result.add("version", json::Value::unsigned_integer(opened->version));
  return emit_result(context.json, json::Value(std::move(result)),
                     "verified: " + opened->name + " v" + std::to_string(opened->version));
}

}  // namespace corvanectl
