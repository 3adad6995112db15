#include "corvane_contracts/workflow_template.hpp"

#include <array>
#include <string_view>
#include <type_traits>

#include "tessil_error/try.hpp"

namespace corvane_contracts {
namespace {

using json::Element;
using json::Fields;
using json::Result;
using json::Value;
using tessil_contracts::Timestamp;

constexpr std::array<std::string_view, 7> kStepKindTags = {
    "manual_task", "approval", "policy_check", "adapter_action", "timer", "branch", "notification"};

constexpr std::array<std::string_view, 7> kAdapterTags = {
    "quarvis_finding_update", "lunnet_rollout_handoff", "brisen_access_handoff",
    "hollin_restore_handoff", "incident_update",        "ledger_evidence_export",
    "webhook_notification"};

// Reads the one- or two-text payload of a tagged variant.
template <typename T, std::size_t N>
Result<T> read_texts(Element object, std::string_view name,
                     const std::array<std::string_view, N>& keys) {
  const Fields fields = TRY(Fields::read(object, name, keys));
  std::array<std::string, N> texts;
  for (std::size_t i = 0; i < N; ++i) texts[i] = TRY(json::read_string(TRY(fields.required(i))));
  if constexpr (N == 1) {
    return T{std::move(texts[0])};
  } else {
    return T{std::move(texts[0]), std::move(texts[1])};
  }
}

constexpr std::array<std::string_view, 2> kReferenceAndStatus[] = {
    {"finding_reference", "new_status"}, {"incident_reference", "new_status"}};

Result<ManualTask> read_manual_task(Element object) {
  static constexpr std::array<std::string_view, 2> kKeys = {"title", "description_encrypted"};
  const Fields fields = TRY(Fields::read(object, "ManualTask", kKeys));
  ManualTask task;
  task.title = TRY(json::read_string(TRY(fields.required(0))));
  if (auto bytes = fields.nullable(1)) task.description_encrypted = TRY(json::read_bytes(*bytes));
  return task;
}

Result<Approval> read_approval(Element object) {
  static constexpr std::array<std::string_view, 2> kKeys = {"approval_type", "expires_in_seconds"};
  const Fields fields = TRY(Fields::read(object, "Approval", kKeys));
  Approval approval;
  approval.approval_type = TRY(json::read_string(TRY(fields.required(0))));
  approval.expires_in_seconds = TRY(json::read_i64(TRY(fields.required(1))));
  return approval;
}

Result<Timer> read_timer(Element object) {
  static constexpr std::array<std::string_view, 1> kKeys = {"duration_seconds"};
  const Fields fields = TRY(Fields::read(object, "Timer", kKeys));
  return Timer{TRY(json::read_i64(TRY(fields.required(0))))};
}

Result<AdapterActionStep> read_adapter_action(Element object) {
  static constexpr std::array<std::string_view, 1> kKeys = {"action"};
  const Fields fields = TRY(Fields::read(object, "AdapterAction", kKeys));
  return AdapterActionStep{TRY(read_adapter_kind(TRY(fields.required(0))))};
}

Value text_object(std::string_view tag_key, std::string_view tag,
                  std::initializer_list<std::pair<std::string_view, const std::string*>> texts) {
  json::Object object;
  object.add(std::string(tag_key), Value(std::string(tag)));
  for (const auto& [key, text] : texts) object.add(std::string(key), Value(*text));
  return Value(std::move(object));
}

}  // namespace

Result<AdapterKind> read_adapter_kind(Element element) {
  const std::size_t tag = TRY(json::read_tag(element, "adapter", "AdapterKind", kAdapterTags));
  switch (tag) {
    case 0:
      return AdapterKind(TRY(read_texts<QuarvisFindingUpdate>(element, "QuarvisFindingUpdate",
                                                              kReferenceAndStatus[0])));
    case 1:
      return AdapterKind(TRY(read_texts<LunnetRolloutHandoff>(
          element, "LunnetRolloutHandoff", std::array<std::string_view, 1>{"plan_reference"})));
    case 2:
      return AdapterKind(TRY(read_texts<BrisenAccessHandoff>(
          element, "BrisenAccessHandoff", std::array<std::string_view, 1>{"request_reference"})));
    case 3:
      return AdapterKind(TRY(read_texts<HollinRestoreHandoff>(
          element, "HollinRestoreHandoff", std::array<std::string_view, 1>{"restore_reference"})));
    case 4:
      return AdapterKind(
          TRY(read_texts<IncidentUpdate>(element, "IncidentUpdate", kReferenceAndStatus[1])));
    case 5:
      return AdapterKind(TRY(read_texts<LedgerEvidenceExport>(
          element, "LedgerEvidenceExport", std::array<std::string_view, 1>{"evidence_kind"})));
    default:
      return AdapterKind(TRY(read_texts<WebhookNotification>(
          element, "WebhookNotification", std::array<std::string_view, 1>{"endpoint_name"})));
  }
}

Result<StepKind> read_step_kind(Element element) {
  const std::size_t tag = TRY(json::read_tag(element, "kind", "StepKind", kStepKindTags));
  switch (tag) {
    case 0:
      return StepKind(TRY(read_manual_task(element)));
    case 1:
      return StepKind(TRY(read_approval(element)));
    case 2:
      return StepKind(TRY(read_texts<PolicyCheck>(element, "PolicyCheck",
                                                  std::array<std::string_view, 1>{"action"})));
    case 3:
      return StepKind(TRY(read_adapter_action(element)));
    case 4:
      return StepKind(TRY(read_timer(element)));
    case 5:
      return StepKind(
          TRY(read_texts<Branch>(element, "Branch", std::array<std::string_view, 1>{"fact"})));
    default:
      return StepKind(TRY(read_texts<Notification>(element, "Notification",
                                                   std::array<std::string_view, 1>{"subject"})));
  }
}

Result<StepDefinition> read_step_definition(Element element) {
  static constexpr std::array<std::string_view, 4> kKeys = {"step_id", "name", "kind", "risk"};
  const Fields fields = TRY(Fields::read(element, "StepDefinition", kKeys));
  auto step_id = TRY(StepId::from_json(TRY(fields.required(0))));
  auto name = TRY(json::read_string(TRY(fields.required(1))));
  auto kind = TRY(read_step_kind(TRY(fields.required(2))));
  auto risk = TRY(kRiskLevelNames.read(TRY(fields.required(3))));
  return StepDefinition{std::move(step_id), std::move(name), std::move(kind), risk};
}

Result<StepEdge> read_step_edge(Element element) {
  static constexpr std::array<std::string_view, 3> kKeys = {"from", "to", "when"};
  // The array form may stop after `to`, leaving the edge without a condition.
  const Fields fields = TRY(Fields::read(element, "StepEdge", kKeys, 2));
  auto from = TRY(StepId::from_json(TRY(fields.required(0))));
  auto to = TRY(StepId::from_json(TRY(fields.required(1))));
  StepEdge edge{std::move(from), std::move(to), std::nullopt};
  if (auto when = fields.nullable(2)) edge.when = TRY(json::read_string(*when));
  return edge;
}

Result<WorkflowTemplate> read_workflow_template(Element element) {
  static constexpr std::array<std::string_view, 12> kKeys = {
      "contract_version", "template_id", "tenant_id", "workspace_id", "name",       "description",
      "version",          "status",      "steps",     "edges",        "created_at", "updated_at"};
  const Fields fields = TRY(Fields::read(element, "WorkflowTemplate", kKeys));
  auto contract_version = TRY(json::read_u16(TRY(fields.required(0))));
  auto template_id = TRY(TemplateId::from_json(TRY(fields.required(1))));
  auto tenant_id = TRY(tessil_contracts::TenantId::from_json(TRY(fields.required(2))));
  auto workspace_id = TRY(tessil_contracts::WorkspaceId::from_json(TRY(fields.required(3))));
  auto name = TRY(json::read_string(TRY(fields.required(4))));
  auto description = TRY(json::read_string(TRY(fields.required(5))));
  auto version = TRY(json::read_u64(TRY(fields.required(6))));
  auto status = TRY(kTemplateStatusNames.read(TRY(fields.required(7))));
  auto steps = TRY(json::read_array(TRY(fields.required(8)), read_step_definition));
  auto edges = TRY(json::read_array(TRY(fields.required(9)), read_step_edge));
  auto created_at = TRY(Timestamp::from_json(TRY(fields.required(10))));
  auto updated_at = TRY(Timestamp::from_json(TRY(fields.required(11))));
  return WorkflowTemplate{contract_version, std::move(template_id), std::move(tenant_id),
                          std::move(workspace_id), std::move(name), std::move(description),
                          version, status, std::move(steps), std::move(edges),
                          created_at, updated_at};
}

Value to_json(const AdapterKind& adapter) {
  constexpr std::string_view kTag = "adapter";
  return std::visit(
      [&](const auto& a) -> Value {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, QuarvisFindingUpdate>) {
          return text_object(kTag, kAdapterTags[0],
                             {{"finding_reference", &a.finding_reference},
                              {"new_status", &a.new_status}});
        } else if constexpr (std::is_same_v<T, LunnetRolloutHandoff>) {
          return text_object(kTag, kAdapterTags[1], {{"plan_reference", &a.plan_reference}});
        } else if constexpr (std::is_same_v<T, BrisenAccessHandoff>) {
          return text_object(kTag, kAdapterTags[2], {{"request_reference", &a.request_reference}});
        } else if constexpr (std::is_same_v<T, HollinRestoreHandoff>) {
          return text_object(kTag, kAdapterTags[3], {{"restore_reference", &a.restore_reference}});
        } else if constexpr (std::is_same_v<T, IncidentUpdate>) {
          return text_object(kTag, kAdapterTags[4],
                             {{"incident_reference", &a.incident_reference},
                              {"new_status", &a.new_status}});
        } else if constexpr (std::is_same_v<T, LedgerEvidenceExport>) {
          return text_object(kTag, kAdapterTags[5], {{"evidence_kind", &a.evidence_kind}});
        } else {
          return text_object(kTag, kAdapterTags[6], {{"endpoint_name", &a.endpoint_name}});
        }
      },
      adapter);
}

Value to_json(const StepKind& kind) {
  constexpr std::string_view kTag = "kind";
  return std::visit(
      [&](const auto& k) -> Value {
        using T = std::decay_t<decltype(k)>;
        json::Object object;
        object.add(std::string(kTag), Value(std::string(kStepKindTags[kind.index()])));
        if constexpr (std::is_same_v<T, ManualTask>) {
          object.add("title", Value(k.title));
          object.add("description_encrypted", k.description_encrypted
                                                  ? json::bytes_to_json(*k.description_encrypted)
                                                  : Value());
        } else if constexpr (std::is_same_v<T, Approval>) {
          object.add("approval_type", Value(k.approval_type));
          object.add("expires_in_seconds", Value::integer(k.expires_in_seconds));
        } else if constexpr (std::is_same_v<T, PolicyCheck>) {
          object.add("action", Value(k.action));
        } else if constexpr (std::is_same_v<T, AdapterActionStep>) {
          object.add("action", to_json(k.action));
        } else if constexpr (std::is_same_v<T, Timer>) {
          object.add("duration_seconds", Value::integer(k.duration_seconds));
        } else if constexpr (std::is_same_v<T, Branch>) {
          object.add("fact", Value(k.fact));
        } else {
          object.add("subject", Value(k.subject));
        }
        return Value(std::move(object));
      },
      kind);
}

Value to_json(const StepDefinition& step) {
  json::Object object;
  object.add("step_id", step.step_id.to_json());
  object.add("name", Value(step.name));
  object.add("kind", to_json(step.kind));
  object.add("risk", kRiskLevelNames.to_json(step.risk));
  return Value(std::move(object));
}

Value to_json(const StepEdge& edge) {
  json::Object object;
  object.add("from", edge.from.to_json());
  object.add("to", edge.to.to_json());
  if (edge.when) object.add("when", Value(*edge.when));
  return Value(std::move(object));
}

Value to_json(const WorkflowTemplate& t) {
  json::Object object;
  object.add("contract_version", Value::unsigned_integer(t.contract_version));
  object.add("template_id", t.template_id.to_json());
  object.add("tenant_id", t.tenant_id.to_json());
  object.add("workspace_id", t.workspace_id.to_json());
  object.add("name", Value(t.name));
  object.add("description", Value(t.description));
  object.add("version", Value::unsigned_integer(t.version));
  object.add("status", kTemplateStatusNames.to_json(t.status));
  object.add("steps", json::array_to_json(
                          t.steps, [](const StepDefinition& step) { return to_json(step); }));
  object.add("edges", json::array_to_json(
                          t.edges, [](const StepEdge& edge) { return to_json(edge); }));
  object.add("created_at", t.created_at.to_json());
  object.add("updated_at", t.updated_at.to_json());
  return Value(std::move(object));
}

}  // namespace corvane_contracts
