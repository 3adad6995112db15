/*
 * Declares the options that choose a command's ruleset and resolves them into a policy client.
 * ruleset_in_force first checks which options go together, then takes the first source that
 * applies. That is a policy service (fetched, verified against the fetched keys and an optional
 * pin, optionally tested), then a signed local file checked against a trust store, then the
 * compiled-in ruleset. Each path ends in a RulesetPolicyClient paired with a source text for the
 * report. policy_line prints that text with the ruleset's id, version and rule count.
 */
#include "ruleset_source.hpp"

#include <utility>

#include "error_text.hpp"
#include "http_client.hpp"
#include "json/quoted.hpp"
#include "pellory_bundle/policy_cases.hpp"
#include "policy_service.hpp"
#include "ruleset_file.hpp"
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
  // The client takes ownership of the ruleset; a refusal from create is turned into text by
  // error_text.
  auto client = corvane_engine::RulesetPolicyClient::create(std::move(ruleset), context.now, ids);
  if (!client) return error_text(client.error());
  return RulesetInForce{std::make_unique<corvane_engine::RulesetPolicyClient>(std::move(*client)),
                        std::move(source)};
}

}  // namespace

// Every option writes into a field of args, so args must stay alive until the command runs; the
// service URL, scope, token and pin can also come from the named environment variables.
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
  command.add_text_option("--policy-service-url", args.policy_service_url, kPolicyServiceUrlHelp)
      .type_name("POLICY_SERVICE_URL")
      .envname("CORVANE_POLICY_SERVICE_URL");
  command
      .add_text_option(
          "--policy-service-scope", args.policy_service_scope,
          "The scope this deployment's ruleset is assigned under on the Pellory service "
          "(`GET /v1/scopes/:scope/ruleset`)")
      .type_name("POLICY_SERVICE_SCOPE")
      .envname("CORVANE_POLICY_SERVICE_SCOPE");
  command
      .add_text_option("--policy-service-token", args.policy_service_token,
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
  // A pin read and then ignored would let an operator believe a service's
  // keys were held to it while a ruleset from elsewhere is in force.
  if (args.policy_service_pin && !args.policy_service_url) {
    return std::unexpected(
        "--policy-service-pin requires --policy-service-url \u2014 a pin only limits the keys "
        "a policy service may vouch for its bundle with");
  }
  if (args.policy_service_url) {
    // Scope and token are checked only on this path, so without a URL they are accepted and left
    // unused.
    if (!args.policy_service_scope) {
      return std::unexpected("--policy-service-url requires --policy-service-scope");
    }
    if (!args.policy_service_token) {
      return std::unexpected("--policy-service-url requires --policy-service-token");
    }
    // --ruleset and --trust-store are not looked at: the service takes priority.
    std::optional<ServicePin> pin;
    if (args.policy_service_pin) {
      // The pin is itself a trust store file, read with the same reader as --trust-store; a read
      // failure ends the command before anything is fetched.
      auto keys = TRY(trusted_keys(*args.policy_service_pin));
      pin = ServicePin{*args.policy_service_pin, std::move(keys)};
    }
    // The pin is passed as a pointer, null when none was given. The result carries the verified
    // ruleset, the bundle's test cases and the number of trust keys it was checked against.
    auto fetched = TRY(fetch_verified_ruleset(*args.policy_service_url, *args.policy_service_scope,
                                              *args.policy_service_token, context.now, {},
                                              pin ? &*pin : nullptr));
    if (args.policy_service_run_tests) {
      // The bundle's own cases, against the ruleset exactly as it will be
      // enforced: a bundle that disagrees with them is not used at all.
      const auto results = pellory_bundle::run_policy_cases(fetched.ruleset.ruleset(),
                                                            fetched.tests, context.now, ids);
      // A single failing case refuses the whole bundle; the message gives the failure summary and
      // the first failing case.
      if (pellory_bundle::failed_cases(results) != 0) {
        return std::unexpected(
            "the policy service's bundle fails its own tests (" +
            pellory_bundle::policy_cases_failed(results) +
            "), refusing its ruleset; first: " + pellory_bundle::first_failed_case(results));
      }
    }
    // The scope is escaped and the URL goes through url_for_display, since both come from the
    // command line or the environment.
    return with_client(context, ids, std::move(fetched.ruleset),
                       "pellory-service " + url_for_display(*args.policy_service_url) +
                           " scope=" + json::escape_for_display(*args.policy_service_scope) +
                           " (verified locally against " + std::to_string(fetched.trust_key_count) +
                           " fetched trust key(s))");
  }
  if (args.ruleset) {
    // A --ruleset without a store is refused rather than read as a plain document, unlike
    // load_ruleset, which accepts one.
    if (!args.trust_store) {
      return std::unexpected(
          "--ruleset requires --trust-store \u2014 a signed ruleset is verified against "
          "explicitly trusted keys, never accepted on structure or a signature alone");
    }
    auto verified = TRY(load_verified_ruleset(*args.ruleset, *args.trust_store, context.now));
    // The locally verified ruleset goes through the same client creation as the service path, so
    // the same refusals apply.
    return with_client(context, ids, std::move(verified),
                       "local file " + json::escape_for_display(*args.ruleset) + " (trust store " +
                           json::escape_for_display(*args.trust_store) + ")");
  }
  // A --trust-store without --ruleset has nothing to check.
  auto client = corvane_engine::RulesetPolicyClient::builtin(context.now, ids);
  // Reached only with neither a service URL nor --ruleset. Even the compiled-in ruleset can fail
  // to build a client, and that error is returned as text.
  if (!client) return error_text(client.error());
  return RulesetInForce{std::make_unique<corvane_engine::RulesetPolicyClient>(std::move(*client)),
                        "compiled-in default"};
}

std::string policy_line(const RulesetInForce& in_force) {
  // in_force.client must still be set, which is why run calls this before moving the client away.
  // For example, ruleset R at version 3 with 12 rules prints "policy: ruleset R v3 (12 rules) —
  // source: " followed by the source text.
  const tessil_policy::PolicyRuleset& ruleset = in_force.client->ruleset().ruleset();
  return "policy: ruleset " + ruleset.ruleset_id.to_string() + " v" +
         std::to_string(ruleset.version) + " (" + std::to_string(ruleset.rules.size()) +
         " rules) \u2014 source: " + in_force.source;
}

}  // namespace corvanectl
