/*
 * Loads a workflow definition from the files a command names, and builds the report's mode line.
 * load_definition_file picks the load mode from whether a publisher key option was given. It reads
 * the trust store first, so the store's key count is at hand for error messages. It then asks
 * definition_source for either a plain template or a signed bundle paired with the keys allowed to
 * verify it. declare_publisher_options registers the two key options so that they exclude each
 * other. The mode_line overloads turn the loaded definition's mode and publisher key into text.
 */
#include "definition_file.hpp"

#include <utility>

#include "error_text.hpp"
#include "seed_file.hpp"
#include "template_file.hpp"
#include "tessil_error/try.hpp"
#include "trusted_signers.hpp"

namespace corvanectl {
namespace {

// A signed bundle and its publisher's keys in production, a plain template
// otherwise.
std::expected<corvane_engine::DefinitionSource, std::string> definition_source(
    const DefinitionArgs& args,
    const std::vector<tessil_crypto::VerifyingKey>& trusted_publishers) {
  // With neither key option, the template is read as it is and no key file is opened.
  if (!args.production()) return TRY(load_template_file(args.template_path));
  auto bundle = TRY(load_bundle_file(args.template_path));
  // With a trust store, every key read from it is offered to the engine, so a bundle signed by any
  // one of them can verify.
  if (args.publisher_trust_store) {
    return corvane_engine::SignedTemplateBundle{std::move(bundle), trusted_publishers};
  }
  // The seed file holds the signing half; only its verifying key is passed on to check the bundle.
  const auto key = TRY(read_seed_file(*args.publisher_key));
  return corvane_engine::SignedTemplateBundle{std::move(bundle), {key.verifying_key()}};
}

}  // namespace

std::array<OptionDeclaration, 2> declare_publisher_options(CommandDeclaration& command,
                                                           DefinitionArgs& args) {
  OptionDeclaration publisher_trust_store =
      command
          .add_option("--publisher-trust-store", args.publisher_trust_store,
                      "Trust store of publisher public keys, tried in file order. Present => the "
                      "input is a signed bundle and the engine runs in production mode, which "
                      "accepts nothing else. Preferred over `--publisher-key`: the machine that "
                      "runs bundles then holds no key that can sign them")
          .type_name("PUBLISHER_TRUST_STORE");
  OptionDeclaration publisher_key =
      command
          .add_option("--publisher-key", args.publisher_key,
                      "Publisher seed file. Present => the input is a signed bundle and the engine "
                      "runs in production mode, which accepts nothing else. Its public half "
                      "verifies the bundle, so the seed must be on the machine that runs it; "
                      "`--publisher-trust-store` needs only public keys")
          .type_name("PUBLISHER_KEY");
  // Giving both options is a parse error, so at most one key source ever reaches
  // definition_source.
  publisher_key.excludes(publisher_trust_store);
  return {publisher_trust_store, publisher_key};
}

std::expected<corvane_engine::WorkflowDefinition, std::string> load_definition_file(
    const Context& context, const DefinitionArgs& args,
    std::unique_ptr<const corvane_engine::PolicyClient> client) {
  const corvane_engine::LoadMode mode = args.production() ? corvane_engine::LoadMode::Production
                                                          : corvane_engine::LoadMode::Development;
  std::vector<tessil_crypto::VerifyingKey> trusted_publishers;
  // The store is read before loading, so that a rejection below can report how many keys it held.
  if (args.publisher_trust_store)
    trusted_publishers = TRY(trusted_keys(*args.publisher_trust_store));
  auto definition =
      corvane_engine::load_definition(TRY(definition_source(args, trusted_publishers)), mode,
                                      std::move(client), context.now);
  // A bundle rejected under a trust store gets a message naming the file, the store and its key
  // count (for example, none of 3 keys matched), rather than the engine's bare error.
  if (!definition && args.publisher_trust_store &&
      definition.error().kind() == corvane_engine::EngineErrorKind::BundleRejected) {
    return std::unexpected(untrusted(kSignedBundle, args.template_path, trusted_publishers.size(),
                                     *args.publisher_trust_store, definition.error().message()));
  }
  // Any other engine failure, or a rejection under --publisher-key, goes through error_text.
  if (!definition) return error_text(definition.error());
  return std::move(*definition);
}

std::string mode_line(corvane_engine::LoadMode mode, const std::optional<std::string>& publisher) {
  if (mode == corvane_engine::LoadMode::Development) return "mode: development (unsigned template)";
  // For example, a fingerprint "ab12" gives "mode: production (signed bundle, publisher ab12)".
  return publisher ? "mode: production (signed bundle, publisher " + *publisher + ")"
                   : "mode: production (signed bundle)";
}

std::string mode_line(const DefinitionArgs& args,
                      const corvane_engine::WorkflowDefinition& definition) {
  std::optional<std::string> fingerprint;
  // The fingerprint is named only under a trust store, where any of several keys may have verified
  // the bundle.
  if (const auto& key = definition.publisher_key(); key && args.publisher_trust_store) {
    fingerprint = key->fingerprint().to_hex();
  }
  return mode_line(definition.mode(), fingerprint);
}

}  // namespace corvanectl
