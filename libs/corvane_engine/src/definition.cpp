#include "corvane_engine/definition.hpp"

#include <utility>

#include "step_graph.hpp"
#include "validate_graph.hpp"

namespace corvane_engine {

using corvane_contracts::WorkflowTemplate;

WorkflowDefinition::WorkflowDefinition(WorkflowTemplate workflow_template,
                                       std::unique_ptr<const PolicyClient> policy,
                                       const tessil_contracts::UuidHashKey& hash_key)
    : template_(std::make_unique<const WorkflowTemplate>(std::move(workflow_template))),
      graph_(std::make_unique<const StepGraph>(*template_, hash_key)),
      policy_(std::move(policy)) {}

WorkflowDefinition::WorkflowDefinition(WorkflowDefinition&&) noexcept = default;
WorkflowDefinition& WorkflowDefinition::operator=(WorkflowDefinition&&) noexcept = default;
WorkflowDefinition::~WorkflowDefinition() = default;

namespace {

// The template a source holds, once a bundle has been opened.
std::expected<WorkflowTemplate, EngineError> template_of(DefinitionSource source, LoadMode mode,
                                                         tessil_contracts::Timestamp now) {
  if (auto* plain = std::get_if<WorkflowTemplate>(&source)) {
    if (mode == LoadMode::Production) {
      return std::unexpected(
          EngineError::bundle_rejected("production mode accepts only signed bundles"));
    }
    return std::move(*plain);
  }
  auto& signed_bundle = std::get<SignedTemplateBundle>(source);
  auto opened =
      corvane_bundle::open(std::move(signed_bundle.bundle), signed_bundle.publisher_key, now);
  if (!opened) return std::unexpected(EngineError::bundle_rejected(opened.error().message()));
  return std::move(*opened);
}

}  // namespace

std::expected<WorkflowDefinition, EngineError> load_definition(
    DefinitionSource source, LoadMode mode, std::unique_ptr<const PolicyClient> policy,
    tessil_contracts::Timestamp now, const tessil_contracts::UuidHashKey& hash_key) {
  auto workflow_template = template_of(std::move(source), mode, now);
  if (!workflow_template) return std::unexpected(std::move(workflow_template).error());
  WorkflowDefinition definition(std::move(*workflow_template), std::move(policy), hash_key);
  if (auto valid = validate(definition.workflow_template(), definition.graph()); !valid) {
    return std::unexpected(valid.error());
  }
  return definition;
}

}  // namespace corvane_engine
