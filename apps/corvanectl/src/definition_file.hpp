#pragma once
// Loading a definition from the files a command names: a plain template in
// development mode, or a signed bundle and its publishers' keys in
// production mode; and the report's line that says which.

#include <array>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli.hpp"
#include "command.hpp"
#include "corvane_engine/definition.hpp"

namespace corvanectl {

// The template or bundle to load, and the keys that make it a production
// definition. At most one of the two key options is given.
struct DefinitionArgs {
  std::string template_path;
  std::optional<std::string> publisher_key;
  std::optional<std::string> publisher_trust_store;

  bool production() const { return publisher_key || publisher_trust_store; }

  // The files these options name, which an output must not replace.
  std::vector<std::string> files() const {
    std::vector<std::string> names{template_path};
    for (const auto* name : {&publisher_key, &publisher_trust_store}) {
      if (*name) names.push_back(**name);
    }
    return names;
  }
};

// Declares the publisher key options, --publisher-trust-store and
// --publisher-key; the template itself each command declares in its own way.
std::array<OptionDeclaration, 2> declare_publisher_options(CommandDeclaration& command,
                                                           DefinitionArgs& args);

// The definition bound to `client`: a plain template in development mode, a
// bundle opened with the publisher key options in production mode.
[[nodiscard]] std::expected<corvane_engine::WorkflowDefinition, std::string> load_definition_file(
    const Context& context, const DefinitionArgs& args,
    std::unique_ptr<const corvane_engine::PolicyClient> client);

// The report's mode line: "mode: development (unsigned template)", or
// "mode: production (signed bundle)", with ", publisher {publisher}" inside
// the brackets when a publisher is named.
std::string mode_line(corvane_engine::LoadMode mode, const std::optional<std::string>& publisher);
// The mode line of a definition loaded with `args`. A bundle from a trust
// store names the key that verified it; the seed file's key needs no naming.
std::string mode_line(const DefinitionArgs& args,
                      const corvane_engine::WorkflowDefinition& definition);

}  // namespace corvanectl
