#pragma once
// What the commands that drive the engine share (`run`, `simulate` with
// facts, and the `instance` commands that take a saved instance on): where the definition comes from
// (a plain template, or a signed bundle and its publishers' keys), which
// ruleset the policy checks consult, and the report they print.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli.hpp"
#include "command.hpp"
#include "corvane_contracts/instance.hpp"
#include "corvane_engine/definition.hpp"
#include "corvane_engine/ruleset_policy_client.hpp"

namespace corvanectl {

// The template or bundle to load, and the keys that make it a production
// definition. At most one of the two key options is given.
struct DefinitionArgs {
  std::string template_path;
  std::optional<std::string> publisher_key;
  std::optional<std::string> publisher_trust_store;

  bool production() const { return publisher_key || publisher_trust_store; }
};

// The ruleset the policy checks consult: a policy service, a signed ruleset
// and its trust store, or, with neither, the compiled-in one.
struct RulesetArgs {
  std::optional<std::string> ruleset;
  std::optional<std::string> trust_store;
  std::optional<std::string> policy_service_url;
  std::optional<std::string> policy_service_scope;
  std::optional<std::string> policy_service_token;
  std::optional<std::string> policy_service_pin;
  bool policy_service_run_tests = false;

  // Whether they say where the ruleset comes from: --ruleset, --trust-store,
  // a policy service URL (from the command line or its variable), or
  // --policy-service-run-tests. The service's scope, token and pin only
  // qualify a URL.
  bool is_given() const {
    return ruleset || trust_store || policy_service_url || policy_service_run_tests;
  }
};

// `texts`, a command's own options that hold text, followed by those of
// RulesetArgs: all to be checked as UTF-8.
std::vector<TextOption> ruleset_texts(const RulesetArgs& args,
                                      std::vector<TextOption> texts = {});

// Declares the publisher key options; the template itself each command
// declares in its own way.
void declare_publisher_options(CommandDeclaration& command, DefinitionArgs& args);
void declare_ruleset_options(CommandDeclaration& command, RulesetArgs& args);
// Declares the repeatable --fact KEY=VALUE, the facts of an instance.
void declare_fact_option(CommandDeclaration& command, std::vector<std::string>& facts);

// The policy client over the ruleset in force, and where that ruleset came
// from as the report shows it: the texts from the command line or the
// environment in it are escaped for display, and a URL is shown without its
// password.
struct RulesetInForce {
  std::unique_ptr<corvane_engine::RulesetPolicyClient> client;
  std::string source;
};
[[nodiscard]] std::expected<RulesetInForce, std::string> ruleset_in_force(
    const Context& context, tessil_contracts::IdSource& ids, const RulesetArgs& args);

// "policy: ruleset {id} v{n} ({k} rules) — source: {source}".
std::string policy_line(const RulesetInForce& in_force);

// The definition bound to `client`: a plain template in development mode, a
// bundle opened with the publisher key options in production mode.
[[nodiscard]] std::expected<corvane_engine::WorkflowDefinition, std::string> load_definition_file(
    const Context& context, const DefinitionArgs& args,
    std::unique_ptr<const corvane_engine::PolicyClient> client);

// The report's mode line: "mode: development (unsigned template)", or
// "mode: production (signed bundle)", with ", publisher {fingerprint}" inside
// the brackets when the fingerprint is given.
std::string mode_line(bool production, const std::optional<std::string>& publisher_fingerprint);
// The mode line of a definition loaded with `args`. A bundle from a trust
// store names the key that verified it; the seed file's key needs no naming.
std::string mode_line(const DefinitionArgs& args,
                      const std::optional<tessil_crypto::VerifyingKey>& publisher);

// Prints the instance as `run` does: its JSON form, or the policy and mode
// lines and the human report. Exit code 2 when the instance failed, else 0.
[[nodiscard]] std::expected<int, std::string> print_instance(
    const Context& context, const corvane_contracts::WorkflowInstance& instance,
    const std::string& heading);

}  // namespace corvanectl
