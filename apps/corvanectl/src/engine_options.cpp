/*
 * Holds the setup shared by the commands that drive the engine. It declares the publisher,
 * ruleset, policy-service and fact options, decides which ruleset the policy client enforces,
 * loads the definition bound to that client, and prints the finished instance. ruleset_in_force
 * tries three sources in order: a policy service URL, then a local signed ruleset with its trust
 * store, then the compiled-in ruleset. For each it records a display text of where the ruleset
 * came from, which policy_line prints. The caller hands the client to load_definition_file.
 * print_instance then writes either streamed JSON or the heading and human report, and returns 2
 * for a failed instance.
 */
#include "engine_options.hpp"

#include <utility>

#include "error_text.hpp"
#include "http_client.hpp"
#include "json/quoted.hpp"
#include "output.hpp"
#include "policy_cases.hpp"
#include "policy_service.hpp"
#include "ruleset_file.hpp"
#include "run_report.hpp"
#include "seed_file.hpp"
#include "template_file.hpp"
#include "tessil_error/try.hpp"
#include "trusted_signers.hpp"

namespace corvanectl {
namespace {

constexpr const char* kPolicyServiceUrlHelp =
    "Fetch trust keys + ruleset from a running Pellory service instead of "
    "`--ruleset`/`--trust-store` \u2014 e.g. `http://127.0.0.1:8090`. Takes priority over "
    "`--ruleset` when given. The bundle is still verified LOCALLY against the fetched trust keys "
    "(`pellory_bundle::verify_bundle`) before it is trusted for anything \u2014 see "
    "`policy_service`. Requires `--policy-service-scope` and `--policy-service-token`";

// A client over a ruleset from outside: it refuses another product's.
std::expected<RulesetInForce, std::string> with_client(const Context& context,
                                                       tessil_contracts::IdSource& ids,
                                                       tessil_policy::VerifiedRuleset ruleset,
                                                       std::string source) {
  // The client is built against the invocation's single instant and id source, so its decisions
  // share the run's "now".
  auto client = corvane_engine::RulesetPolicyClient::create(std::move(ruleset), context.now, ids);
  // A ruleset the client refuses becomes the command's error; nothing falls back to the
  // compiled-in ruleset.
  if (!client) return error_text(client.error());
  return RulesetInForce{
      std::make_unique<corvane_engine::RulesetPolicyClient>(std::move(*client)),
      std::move(source)};
}

// A signed bundle and its publisher's keys in production, a plain template
// otherwise.
std::expected<corvane_engine::DefinitionSource, std::string> definition_source(
    const DefinitionArgs& args, const std::vector<tessil_crypto::VerifyingKey>& trusted_publishers) {
  // Development mode reads the template unchanged and opens no key file.
  if (!args.production()) return TRY(load_template_file(args.template_path));
  auto bundle = TRY(load_bundle_file(args.template_path));
  if (args.publisher_trust_store) {
    // Every key in the trust store is offered, so a bundle signed by any of them verifies.
    return corvane_engine::SignedTemplateBundle{std::move(bundle), trusted_publishers};
  }
  // Only the verifying half of the seed file's key is handed to the engine.
  const auto key = TRY(read_seed_file(*args.publisher_key));
  return corvane_engine::SignedTemplateBundle{std::move(bundle), {key.verifying_key()}};
}

}  // namespace

std::vector<TextOption> ruleset_texts(const RulesetArgs& args, std::vector<TextOption> texts) {
  // These are appended after the command's own options, so those are checked first. --ruleset,
  // --trust-store and --policy-service-pin are left out because they name files, which may hold
  // any bytes.
  texts.insert(texts.end(), {{"--policy-service-url", args.policy_service_url},
                             {"--policy-service-scope", args.policy_service_scope},
                             {"--policy-service-token", args.policy_service_token}});
  return texts;
}

void declare_publisher_options(CommandDeclaration& command, DefinitionArgs& args) {
  const OptionDeclaration publisher_trust_store =
      command
          .add_option("--publisher-trust-store", args.publisher_trust_store,
                      "Trust store of publisher public keys, tried in file order. Present => the "
                      "input is a signed bundle and the engine runs in production mode, which "
                      "accepts nothing else. Preferred over `--publisher-key`: the machine that "
                      "runs bundles then holds no key that can sign them")
          .type_name("PUBLISHER_TRUST_STORE");
  // excludes makes giving both key options a parse error, so production() never has to choose
  // between them.
  command
      .add_option("--publisher-key", args.publisher_key,
                  "Publisher seed file, whose public half verifies the bundle; production mode as "
                  "with `--publisher-trust-store`. Older form: it puts the signing key on every "
                  "machine that runs bundles")
      .type_name("PUBLISHER_KEY")
      .excludes(publisher_trust_store);
}

void declare_fact_option(CommandDeclaration& command, std::vector<std::string>& facts) {
  command
      .add_option("--fact", facts,
                  "Instance fact, repeatable: `--fact key=value`. Branches switch on these and "
                  "policy rules can condition on them")
      .type_name("KEY=VALUE")
      .no_extra_args();
}

void declare_ruleset_options(CommandDeclaration& command, RulesetArgs& args) {
  command
      .add_option("--ruleset", args.ruleset,
                  "A signed policy ruleset (`tessil_policy::SignedPolicyRuleset`, produced by "
                  "`policy sign`). Verified against `--trust-store` before use \u2014 an unsigned "
                  "document, or one signed by an untrusted key, is refused. Omit both to use the "
                  "compiled-in Corvane ruleset")
      .type_name("RULESET");
  command
      .add_option("--trust-store", args.trust_store,
                  "The trust store `--ruleset`'s signature is checked against. Required whenever "
                  "`--ruleset` is given")
      .type_name("TRUST_STORE");
  // Each policy-service option can also be set from its environment variable; values from there
  // reach the same fields as command-line ones.
  command.add_option("--policy-service-url", args.policy_service_url, kPolicyServiceUrlHelp)
      .type_name("POLICY_SERVICE_URL")
      .envname("CORVANE_POLICY_SERVICE_URL");
  command
      .add_option("--policy-service-scope", args.policy_service_scope,
                  "The scope this deployment's ruleset is assigned under on the Pellory service "
                  "(`GET /v1/scopes/:scope/ruleset`)")
      .type_name("POLICY_SERVICE_SCOPE")
      .envname("CORVANE_POLICY_SERVICE_SCOPE");
  command
      .add_option("--policy-service-token", args.policy_service_token,
                  "A capability bearer token minted out of band for this deployment (never "
                  "minted by this CLI) \u2014 a `service:<name>`-subject token scoped to read "
                  "Pellory's trust keys and assigned ruleset, nothing more. Never logged")
      .type_name("POLICY_SERVICE_TOKEN")
      .envname("CORVANE_POLICY_SERVICE_TOKEN");
  command
      .add_option("--policy-service-pin", args.policy_service_pin,
                  "A trust store of the policy service's signer keys, pinned on this machine: "
                  "of the keys the service publishes, only those in it may vouch for its bundle, "
                  "so a service (or whoever answers in its name) cannot sign with a key of its "
                  "own choosing")
      .type_name("POLICY_SERVICE_PIN")
      .envname("CORVANE_POLICY_SERVICE_PIN");
  command.add_flag("--policy-service-run-tests", args.policy_service_run_tests,
                   "Before the fetched ruleset is used, run the test cases its bundle ships "
                   "(as `policy test` does) and refuse the bundle when any fails");
}

std::expected<RulesetInForce, std::string> ruleset_in_force(const Context& context,
                                                            tessil_contracts::IdSource& ids,
                                                            const RulesetArgs& args) {
  // A URL taken only from CORVANE_POLICY_SERVICE_URL takes this branch as well, and so overrides
  // any --ruleset given.
  if (args.policy_service_url) {
    // Scope and token are checked before the pin is read or anything is fetched, so a missing one
    // fails at once.
    if (!args.policy_service_scope) {
      return std::unexpected("--policy-service-url requires --policy-service-scope");
    }
    if (!args.policy_service_token) {
      return std::unexpected("--policy-service-url requires --policy-service-token");
    }
    // --ruleset and --trust-store are not looked at: the service takes priority.
    std::optional<ServicePin> pin;
    // A pin file that cannot be read fails the command before the service is contacted.
    if (args.policy_service_pin) {
      pin = ServicePin{*args.policy_service_pin, TRY(trusted_keys(*args.policy_service_pin))};
    }
    // The pin goes in by pointer, and is null when no pin was given.
    auto fetched = TRY(fetch_verified_ruleset(*args.policy_service_url, *args.policy_service_scope,
                                              *args.policy_service_token, context.now, {},
                                              pin ? &*pin : nullptr));
    if (args.policy_service_run_tests) {
      // The bundle's own cases, against the ruleset exactly as it will be
      // enforced: a bundle that disagrees with them is not used at all.
      const auto results =
          run_policy_cases(fetched.ruleset.ruleset(), fetched.tests, context.now, ids);
      // A single failing case refuses the whole ruleset; the error gives the failed count and the
      // first failing case.
      if (failed_cases(results) != 0) {
        return std::unexpected("the policy service's bundle fails its own tests (" +
                               policy_cases_failed(results) +
                               "), refusing its ruleset; first: " + first_failed_case(results));
      }
    }
    // The URL is shown through url_for_display and the scope is escaped, since both may come from
    // the environment. The count of fetched trust keys closes the text, for example "(verified
    // locally against 2 fetched trust key(s))".
    return with_client(context, ids, std::move(fetched.ruleset),
                       "pellory-service " + url_for_display(*args.policy_service_url) +
                           " scope=" + json::escape_for_display(*args.policy_service_scope) +
                           " (verified locally against " + std::to_string(fetched.trust_key_count) +
                           " fetched trust key(s))");
  }
  // --ruleset without a trust store is refused rather than loaded unchecked.
  if (args.ruleset) {
    if (!args.trust_store) {
      return std::unexpected(
          "--ruleset requires --trust-store \u2014 a signed ruleset is verified against "
          "explicitly trusted keys, never accepted on structure or a signature alone");
    }
    // Verification uses context.now, the same instant every other check in the invocation uses.
    auto verified = TRY(load_verified_ruleset(*args.ruleset, *args.trust_store, context.now));
    return with_client(context, ids, std::move(verified),
                       "local file " + json::escape_for_display(*args.ruleset) + " (trust store " +
                           json::escape_for_display(*args.trust_store) + ")");
  }
  // A --trust-store without --ruleset has nothing to check.
  auto client = corvane_engine::RulesetPolicyClient::builtin(context.now, ids);
  // Even the compiled-in ruleset can fail to become a client; that failure is returned as the
  // error, not ignored.
  if (!client) return error_text(client.error());
  return RulesetInForce{
      std::make_unique<corvane_engine::RulesetPolicyClient>(std::move(*client)),
      "compiled-in default"};
}

std::string policy_line(const RulesetInForce& in_force) {
  // The ruleset is read back through the client, so the line describes what is enforced. For
  // example: "policy: ruleset R v3 (12 rules) — source: compiled-in default".
  const tessil_policy::PolicyRuleset& ruleset = in_force.client->ruleset().ruleset();
  return "policy: ruleset " + ruleset.ruleset_id.to_string() + " v" +
         std::to_string(ruleset.version) + " (" + std::to_string(ruleset.rules.size()) +
         " rules) \u2014 source: " + in_force.source;
}

std::expected<corvane_engine::WorkflowDefinition, std::string> load_definition_file(
    const Context& context, const DefinitionArgs& args,
    std::unique_ptr<const corvane_engine::PolicyClient> client) {
  const corvane_engine::LoadMode mode = args.production() ? corvane_engine::LoadMode::Production
                                                          : corvane_engine::LoadMode::Development;
  std::vector<tessil_crypto::VerifyingKey> trusted_publishers;
  // The trust store is read before loading, so its key count is known for the rejection message
  // below.
  if (args.publisher_trust_store) trusted_publishers = TRY(trusted_keys(*args.publisher_trust_store));
  auto definition =
      corvane_engine::load_definition(TRY(definition_source(args, trusted_publishers)), mode,
                                      std::move(client), context.now);
  // A rejected bundle under a trust store gets a message naming the bundle, the store and how many
  // keys were tried. Every other failure goes through error_text.
  if (!definition && args.publisher_trust_store &&
      definition.error().kind() == corvane_engine::EngineErrorKind::BundleRejected) {
    return std::unexpected(untrusted(kSignedBundle, args.template_path, trusted_publishers.size(),
                                     *args.publisher_trust_store, definition.error().message()));
  }
  if (!definition) return error_text(definition.error());
  return std::move(*definition);
}

std::string mode_line(bool production, const std::optional<std::string>& publisher_fingerprint) {
  if (!production) return "mode: development (unsigned template)";
  // For example, fingerprint "ab12" gives "mode: production (signed bundle, publisher ab12)";
  // development mode ignores the fingerprint.
  return publisher_fingerprint
             ? "mode: production (signed bundle, publisher " + *publisher_fingerprint + ")"
             : "mode: production (signed bundle)";
}

std::string mode_line(const DefinitionArgs& args,
                      const std::optional<tessil_crypto::VerifyingKey>& publisher) {
  std::optional<std::string> fingerprint;
  // The publisher is named only under a trust store, where several keys could have verified; a
  // seed file's key needs no naming.
  if (args.publisher_trust_store && publisher) fingerprint = publisher->fingerprint().to_hex();
  return mode_line(args.production(), fingerprint);
}

std::expected<int, std::string> print_instance(const Context& context,
                                               const corvane_contracts::WorkflowInstance& instance,
                                               const std::string& heading) {
  // The exit code depends only on the instance's status. A failed instance still has its whole
  // report printed, and only then yields 2.
  const int exit_code = instance.status == corvane_contracts::InstanceStatus::Failed ? 2 : 0;
  if (context.json) {
    // A long run's report runs to hundreds of megabytes: it goes out in
    // pieces rather than being held whole.
    PiecewiseOutput output;
    std::string text;
    // append_json passes pieces to the callback as it builds the text, and output.drain takes each
    // one. finish then writes the part left in text.
    corvane_contracts::append_json(instance, text,
                                   [&output](std::string& piece) { output.drain(piece); });
    // A failed write turns into the command's error instead of the instance's exit code.
    TRY(output.finish(text));
    return exit_code;
  }
  const std::string human_text =
      heading + run_report(instance, corvane_contracts::verify_transition_chain(instance.transitions));
  // As with JSON, a write failure returns an error and the exit code is not reached.
  TRY(emit(false, {}, human_text));
  return exit_code;
}

}  // namespace corvanectl
