// run: start an instance of a template and run it through the engine.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli.hpp"
#include "commands.hpp"

namespace corvanectl {
namespace {

constexpr const char* kRunAbout = "Start an instance and run it through the engine for real";
constexpr const char* kRunLongAbout =
    "Start an instance and run it through the engine for real.\n\n"
    "Unlike `simulate`, this enters every step: `PolicyCheck` steps are evaluated against the "
    "ruleset in force, high-risk steps park the instance at `waiting_for_approval`, and adapter "
    "actions are queued (not executed \u2014 execution belongs to a worker that does not exist "
    "yet).";

constexpr const char* kPolicyServiceUrlHelp =
    "Fetch trust keys + ruleset from a running Pellory service instead of "
    "`--ruleset`/`--trust-store` \u2014 e.g. `http://127.0.0.1:8090`. Takes priority over "
    "`--ruleset` when given. The bundle is still verified LOCALLY against the fetched trust keys "
    "(`pellory_bundle::verify_bundle`) before it is trusted for anything \u2014 see "
    "`policy_service`. Requires `--policy-service-scope` and `--policy-service-token`";

struct Run {
  std::string template_path;
  std::optional<std::string> publisher_key;
  std::string title = "corvanectl-run";
  std::vector<std::string> facts;  // "key=value", in command-line order
  std::optional<std::string> ruleset;
  std::optional<std::string> trust_store;
  std::optional<std::string> policy_service_url;
  std::optional<std::string> policy_service_scope;
  std::optional<std::string> policy_service_token;
};

CommandResult run_run(const Context& /*context*/, const Run& /*args*/) {
  return unavailable("run");
}

}  // namespace

void declare_run_command(CLI::App& app, CommandTable& table) {
  const auto args = std::make_shared<Run>();
  CommandDeclaration command =
      add_command(app, table, "run", kRunAbout,
                  [args](const Context& context) { return run_run(context, *args); },
                  {{"--title", args->title},
                   {"--fact", args->facts},
                   {"--policy-service-url", args->policy_service_url},
                   {"--policy-service-scope", args->policy_service_scope},
                   {"--policy-service-token", args->policy_service_token}});
  table.set_long_about(command.command(), kRunLongAbout);
  command
      .add_option("TEMPLATE", args->template_path,
                  "Template JSON, or a signed bundle when `--publisher-key` is given")
      .required();
  command
      .add_option("--publisher-key", args->publisher_key,
                  "Publisher seed file. Present => the input is a signed bundle and the engine "
                  "runs in production mode, which accepts nothing else")
      .type_name("PUBLISHER_KEY");
  command.add_option("--title", args->title, "Instance title")
      .type_name("TITLE")
      .capture_default_str();
  command
      .add_option("--fact", args->facts,
                  "Instance fact, repeatable: `--fact key=value`. Branches switch on these and "
                  "policy rules can condition on them")
      .type_name("KEY=VALUE")
      .no_extra_args();
  command
      .add_option("--ruleset", args->ruleset,
                  "A signed policy ruleset (`tessil_policy::SignedPolicyRuleset`, produced by "
                  "`policy sign`). Verified against `--trust-store` before use \u2014 an unsigned "
                  "document, or one signed by an untrusted key, is refused. Omit both to use the "
                  "compiled-in Corvane ruleset")
      .type_name("RULESET");
  command
      .add_option("--trust-store", args->trust_store,
                  "The trust store `--ruleset`'s signature is checked against. Required whenever "
                  "`--ruleset` is given")
      .type_name("TRUST_STORE");
  command.add_option("--policy-service-url", args->policy_service_url, kPolicyServiceUrlHelp)
      .type_name("POLICY_SERVICE_URL")
      .envname("CORVANE_POLICY_SERVICE_URL");
  command
      .add_option("--policy-service-scope", args->policy_service_scope,
                  "The scope this deployment's ruleset is assigned under on the Pellory service "
                  "(`GET /v1/scopes/:scope/ruleset`)")
      .type_name("POLICY_SERVICE_SCOPE")
      .envname("CORVANE_POLICY_SERVICE_SCOPE");
  command
      .add_option("--policy-service-token", args->policy_service_token,
                  "A capability bearer token minted out of band for this deployment (never "
                  "minted by this CLI) \u2014 a `service:<name>`-subject token scoped to read "
                  "Pellory's trust keys and assigned ruleset, nothing more. Never logged")
      .type_name("POLICY_SERVICE_TOKEN")
      .envname("CORVANE_POLICY_SERVICE_TOKEN");
}

}  // namespace corvanectl
