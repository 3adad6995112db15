#pragma once
// Where the ruleset the policy checks consult comes from: a policy service, a
// signed ruleset file and its trust store, or, with neither, the compiled-in
// one. `run`, `simulate` with facts and the `instance` commands that take a
// saved instance on share these options.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli.hpp"
#include "command.hpp"
#include "corvane_engine/ruleset_policy_client.hpp"

namespace corvanectl {

struct RulesetArgs {
  std::optional<std::string> ruleset;
  std::optional<std::string> trust_store;
  std::optional<std::string> policy_service_url;
  std::optional<std::string> policy_service_scope;
  std::optional<std::string> policy_service_token;
  std::optional<std::string> policy_service_pin;
  bool policy_service_run_tests = false;

  // Whether they say where the ruleset comes from: --ruleset, --trust-store,
  // a policy service URL (from the command line or its variable),
  // --policy-service-run-tests, or a pin (which is refused without a URL). The
  // service's scope and token only qualify a URL.
  bool is_given() const {
    return ruleset || trust_store || policy_service_url || policy_service_run_tests ||
           policy_service_pin;
  }

  // The files these options name, which an output must not replace.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto* name : {&ruleset, &trust_store, &policy_service_pin}) {
      if (*name) names.push_back(**name);
    }
    return names;
  }
};

void declare_ruleset_options(CommandDeclaration& command, RulesetArgs& args);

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

}  // namespace corvanectl
