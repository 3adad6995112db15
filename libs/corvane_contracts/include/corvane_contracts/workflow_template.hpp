#pragma once
// Workflow templates: a directed graph of steps joined by edges, as authored in
// JSON. Order matters: lookups take the first step with an id, non-branch
// steps leave along their first edge, branches take the first matching edge.
//
// Reading ignores unknown keys at every level and accepts each struct also as
// an array of its field values in declaration order. Writing emits keys in
// declaration order, leaves out an absent `when` and writes an absent
// `description_encrypted` as null.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvane_contracts/ids.hpp"
#include "json/document.hpp"
#include "json/enum_names.hpp"
#include "json/record.hpp"
#include "json/value.hpp"
#include "tessil_contracts/ids.hpp"
#include "tessil_contracts/timestamp.hpp"

namespace corvane_contracts {

enum class TemplateStatus { Draft, Testing, AwaitingApproval, Published, Deprecated, Revoked };

inline constexpr json::EnumNames<TemplateStatus, 6> kTemplateStatusNames{
    {"draft", "testing", "awaiting_approval", "published", "deprecated", "revoked"},
    {"Draft", "Testing", "AwaitingApproval", "Published", "Deprecated", "Revoked"},
};

enum class RiskLevel { Low, Standard, High };

inline constexpr json::EnumNames<RiskLevel, 3> kRiskLevelNames{
    {"low", "standard", "high"},
    {"Low", "Standard", "High"},
};

// Adapter actions, tagged by "adapter". The values are opaque references for
// the adapter that will one day carry the action out.
struct QuarvisFindingUpdate {
  std::string finding_reference;
  std::string new_status;
  friend bool operator==(const QuarvisFindingUpdate&, const QuarvisFindingUpdate&) = default;
};
struct LunnetRolloutHandoff {
  std::string plan_reference;
  friend bool operator==(const LunnetRolloutHandoff&, const LunnetRolloutHandoff&) = default;
};
struct BrisenAccessHandoff {
  std::string request_reference;
  friend bool operator==(const BrisenAccessHandoff&, const BrisenAccessHandoff&) = default;
};
struct HollinRestoreHandoff {
  std::string restore_reference;
  friend bool operator==(const HollinRestoreHandoff&, const HollinRestoreHandoff&) = default;
};
struct IncidentUpdate {
  std::string incident_reference;
  std::string new_status;
  friend bool operator==(const IncidentUpdate&, const IncidentUpdate&) = default;
};
struct LedgerEvidenceExport {
  std::string evidence_kind;
  friend bool operator==(const LedgerEvidenceExport&, const LedgerEvidenceExport&) = default;
};
struct WebhookNotification {
  std::string endpoint_name;
  friend bool operator==(const WebhookNotification&, const WebhookNotification&) = default;
};

using AdapterKind = std::variant<QuarvisFindingUpdate, LunnetRolloutHandoff, BrisenAccessHandoff,
                                 HollinRestoreHandoff, IncidentUpdate, LedgerEvidenceExport,
                                 WebhookNotification>;

// Step kinds, tagged by "kind".
struct ManualTask {
  std::string title;
  std::optional<std::vector<std::uint8_t>> description_encrypted;
  friend bool operator==(const ManualTask&, const ManualTask&) = default;
};
struct Approval {
  std::string approval_type;
  std::int64_t expires_in_seconds = 0;
  friend bool operator==(const Approval&, const Approval&) = default;
};
struct PolicyCheck {
  std::string action;  // dotted action path; the engine prefixes the product
  friend bool operator==(const PolicyCheck&, const PolicyCheck&) = default;
};
// The step kind "adapter_action"; AdapterAction is the record of an action
// the engine queued for such a step.
struct AdapterActionStep {
  AdapterKind action;
  friend bool operator==(const AdapterActionStep&, const AdapterActionStep&) = default;
};
struct Timer {
  std::int64_t duration_seconds = 0;
  friend bool operator==(const Timer&, const Timer&) = default;
};
struct Branch {
  std::string fact;  // the instance fact whose value selects the edge
  friend bool operator==(const Branch&, const Branch&) = default;
};
struct Notification {
  std::string subject;
  friend bool operator==(const Notification&, const Notification&) = default;
};

using StepKind =
    std::variant<ManualTask, Approval, PolicyCheck, AdapterActionStep, Timer, Branch, Notification>;

struct StepDefinition {
  StepId step_id;
  std::string name;
  StepKind kind;
  RiskLevel risk;
  friend bool operator==(const StepDefinition&, const StepDefinition&) = default;
};

struct StepEdge {
  StepId from;
  StepId to;
  // The fact value a branch must see to take this edge; absent on a default edge.
  std::optional<std::string> when;
  friend bool operator==(const StepEdge&, const StepEdge&) = default;
};

struct WorkflowTemplate {
  std::uint16_t contract_version;
  TemplateId template_id;
  tessil_contracts::TenantId tenant_id;
  tessil_contracts::WorkspaceId workspace_id;
  std::string name;
  std::string description;
  std::uint64_t version;
  TemplateStatus status;
  std::vector<StepDefinition> steps;
  std::vector<StepEdge> edges;
  tessil_contracts::Timestamp created_at;
  tessil_contracts::Timestamp updated_at;
  friend bool operator==(const WorkflowTemplate&, const WorkflowTemplate&) = default;
};

// The keys the readers below know, each record's in declaration order; the
// readers take them from here, so a list of what a template may hold is never
// a second one.
inline constexpr auto kWorkflowTemplateKeys = std::to_array<std::string_view>(
    {"contract_version", "template_id", "tenant_id", "workspace_id", "name", "description",
     "version", "status", "steps", "edges", "created_at", "updated_at"});
inline constexpr auto kStepDefinitionKeys =
    std::to_array<std::string_view>({"step_id", "name", "kind", "risk"});
inline constexpr auto kStepEdgeKeys = std::to_array<std::string_view>({"from", "to", "when"});
// The key holding a StepKind's tag, and each kind's tag with its other keys,
// in the order of StepKind's alternatives.
inline constexpr std::string_view kStepKindTag = "kind";
std::span<const json::TaggedKeys> step_kind_keys();
// Likewise for AdapterKind.
inline constexpr std::string_view kAdapterKindTag = "adapter";
std::span<const json::TaggedKeys> adapter_kind_keys();

[[nodiscard]] json::Result<WorkflowTemplate> read_workflow_template(json::Element element);
// Parses and reads a template in one go, as read_workflow_template reads the
// text parsed with composed texts (the form a bundle signs and a branch
// compares), with the same results and faults. Steps and edges are read as
// the parser meets them, so the text's tree never has to be held whole.
[[nodiscard]] json::Result<WorkflowTemplate> read_workflow_template_text(std::string text);
[[nodiscard]] json::Result<StepDefinition> read_step_definition(json::Element element);
[[nodiscard]] json::Result<StepEdge> read_step_edge(json::Element element);
[[nodiscard]] json::Result<StepKind> read_step_kind(json::Element element);
[[nodiscard]] json::Result<AdapterKind> read_adapter_kind(json::Element element);

// The tag a step kind or an adapter action is written with ("manual_task",
// "incident_update").
std::string_view step_kind_tag(const StepKind& kind);
std::string_view adapter_tag(const AdapterKind& adapter);

json::Value to_json(const WorkflowTemplate& workflow_template);
json::Value to_json(const StepDefinition& step);
json::Value to_json(const StepEdge& edge);
json::Value to_json(const StepKind& kind);
json::Value to_json(const AdapterKind& adapter);

}  // namespace corvane_contracts
