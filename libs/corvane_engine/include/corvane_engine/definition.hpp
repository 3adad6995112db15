#pragma once
// Definition loading: a validated template bound to the policy client its
// policy_check steps consult. Production deployments accept only signed
// template bundles; a plain template loads only in development mode.

#include <expected>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "corvane_bundle/bundle.hpp"
#include "corvane_contracts/workflow_template.hpp"
#include "corvane_engine/engine_error.hpp"
#include "corvane_engine/policy_client.hpp"
#include "tessil_contracts/timestamp.hpp"
#include "tessil_crypto/keys.hpp"

namespace corvane_engine {

class StepGraph;

// A signed template bundle and the keys of the publishers it may come from,
// tried in this order.
struct SignedTemplateBundle {
  corvane_bundle::TemplateBundle bundle;
  std::vector<tessil_crypto::VerifyingKey> publisher_keys;
};

// What a definition is loaded from.
using DefinitionSource = std::variant<corvane_contracts::WorkflowTemplate, SignedTemplateBundle>;

enum class LoadMode {
  Development,  // plain templates and bundles
  Production,   // signed bundles only
};

// A validated template, its step graph and its policy client. Read-only while
// instances run; made only by load_definition.
class WorkflowDefinition {
 public:
  WorkflowDefinition(WorkflowDefinition&&) noexcept;
  WorkflowDefinition& operator=(WorkflowDefinition&&) noexcept;
  ~WorkflowDefinition();

  const corvane_contracts::WorkflowTemplate& workflow_template() const { return *template_; }
  // The mode it was loaded in.
  LoadMode mode() const { return mode_; }
  // The publisher key that opened the bundle; none for a plain template.
  const std::optional<tessil_crypto::VerifyingKey>& publisher_key() const {
    return publisher_key_;
  }
  const PolicyClient& policy() const { return *policy_; }
  // The template's steps by id and edges by source.
  const StepGraph& graph() const { return *graph_; }

 private:
  friend std::expected<WorkflowDefinition, EngineError> load_definition(
      DefinitionSource, LoadMode, std::unique_ptr<const PolicyClient>, tessil_contracts::Timestamp);
  WorkflowDefinition(corvane_contracts::WorkflowTemplate workflow_template,
                     std::optional<tessil_crypto::VerifyingKey> publisher_key,
                     std::unique_ptr<const PolicyClient> policy);

  // Behind pointers so the graph's references into the template survive a move.
  std::unique_ptr<const corvane_contracts::WorkflowTemplate> template_;
  std::unique_ptr<const StepGraph> graph_;
  std::optional<tessil_crypto::VerifyingKey> publisher_key_;
  std::unique_ptr<const PolicyClient> policy_;
  LoadMode mode_ = LoadMode::Development;
};

// Loads and validates. In order: a plain template in production mode fails
// with BundleRejected "production mode accepts only signed bundles" before
// anything else; a bundle is opened with the first of its publisher keys
// that verifies it, at `now` (any bundle error becomes BundleRejected with its
// text); then the template is
// validated (DefinitionInvalid). The template's status is not looked at.
// REQUIRES: `policy` is not null.
[[nodiscard]] std::expected<WorkflowDefinition, EngineError> load_definition(
    DefinitionSource source, LoadMode mode, std::unique_ptr<const PolicyClient> policy,
    tessil_contracts::Timestamp now);

}  // namespace corvane_engine
