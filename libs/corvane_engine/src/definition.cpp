/*
 * Turns a definition source into a validated WorkflowDefinition. A plain template is accepted only
 * outside production mode and carries no publisher key. A signed bundle is opened with whichever
 * of its publisher keys works, and that key is kept. The definition then builds its step graph
 * from the template and checks both before it is returned.
 */
#include "corvane_engine/definition.hpp"

#include <utility>

#include "corvane_engine/step_graph.hpp"
#include "corvane_engine/validate.hpp"

namespace corvane_engine {

using corvane_contracts::WorkflowTemplate;

// The template sits behind a unique_ptr, so its address stays the same when the definition is
// moved, and the graph is built from it right here.
WorkflowDefinition::WorkflowDefinition(WorkflowTemplate workflow_template,
                                       std::optional<tessil_crypto::VerifyingKey> publisher_key,
                                       std::unique_ptr<const PolicyClient> policy)
    : template_(std::make_unique<const WorkflowTemplate>(std::move(workflow_template))),
      graph_(std::make_unique<const StepGraph>(*template_)),
      publisher_key_(std::move(publisher_key)),
      policy_(std::move(policy)) {}

WorkflowDefinition::WorkflowDefinition(WorkflowDefinition&&) noexcept = default;
WorkflowDefinition& WorkflowDefinition::operator=(WorkflowDefinition&&) noexcept = default;
WorkflowDefinition::~WorkflowDefinition() = default;

namespace {

// The template a source holds, once a bundle has been opened, and the key
// that opened it.
struct Opened {
  WorkflowTemplate workflow_template;
  std::optional<tessil_crypto::VerifyingKey> publisher_key;
};

std::expected<Opened, EngineError> template_of(DefinitionSource source, LoadMode mode,
                                               tessil_contracts::Timestamp now) {
  if (auto* plain = std::get_if<WorkflowTemplate>(&source)) {
    if (mode == LoadMode::Production) {
      return std::unexpected(
          EngineError::bundle_rejected("production mode accepts only signed bundles"));
    }
    return Opened{std::move(*plain), std::nullopt};
  }
  auto& signed_bundle = std::get<SignedTemplateBundle>(source);
  // Every listed key is tried against the bundle at `now`, and the first failure message becomes
  // the rejection reason.
  auto opened = corvane_bundle::open_with_any(std::move(signed_bundle.bundle),
                                              signed_bundle.publisher_keys, now);
  if (!opened) return std::unexpected(EngineError::bundle_rejected(opened.error().message()));
  // key_index names which of the listed keys opened the bundle, so the definition keeps that one
  // key.
  return Opened{std::move(opened->workflow_template),
                signed_bundle.publisher_keys[opened->key_index]};
}

}  // namespace

std::expected<WorkflowDefinition, EngineError> load_definition(
    DefinitionSource source, LoadMode mode, std::unique_ptr<const PolicyClient> policy,
    tessil_contracts::Timestamp now) {
  auto opened = template_of(std::move(source), mode, now);
  if (!opened) return std::unexpected(std::move(opened).error());
  WorkflowDefinition definition(std::move(opened->workflow_template),
                                std::move(opened->publisher_key), std::move(policy));
  // Validation runs on the constructed definition, so it sees the graph actually built; on failure
  // the whole definition is discarded.
  if (auto valid = validate(definition.workflow_template(), definition.graph()); !valid) {
    return std::unexpected(valid.error());
  }
  // The mode is recorded only once validation has passed.
  definition.mode_ = mode;
  return definition;
}

}  // namespace corvane_engine
