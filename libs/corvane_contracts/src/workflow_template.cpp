#include "corvane_contracts/workflow_template.hpp"

#include <array>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>

#include "tessil_error/try.hpp"

namespace corvane_contracts {
namespace {

using json::Element;
using json::Fields;
using json::Result;
using json::Value;
using tessil_contracts::Timestamp;

// The tags of StepKind and AdapterKind, in the order of their alternatives:
// tag i names alternative i, for reading and for writing.
constexpr std::array<std::string_view, 7> kStepKindTags = {
    "manual_task", "approval", "policy_check", "adapter_action", "timer", "branch", "notification"};
static_assert(kStepKindTags.size() == std::variant_size_v<StepKind>);

constexpr std::array<std::string_view, 7> kAdapterTags = {
    "quarvis_finding_update", "lunnet_rollout_handoff", "brisen_access_handoff",
    "hollin_restore_handoff", "incident_update",        "ledger_evidence_export",
    "webhook_notification"};
static_assert(kAdapterTags.size() == std::variant_size_v<AdapterKind>);

// The struct name and the keys (in member order) of each record made only of
// texts; reading and writing both take them from here.
template <std::size_t N>
struct TextRecord {
  std::string_view name;
  std::array<std::string_view, N> keys;
};
template <typename T>
constexpr bool kTextRecord = false;  // not a record of texts
template <>
constexpr TextRecord<2> kTextRecord<QuarvisFindingUpdate>{"QuarvisFindingUpdate",
                                                          {"finding_reference", "new_status"}};
template <>
constexpr TextRecord<1> kTextRecord<LunnetRolloutHandoff>{"LunnetRolloutHandoff",
                                                          {"plan_reference"}};
template <>
constexpr TextRecord<1> kTextRecord<BrisenAccessHandoff>{"BrisenAccessHandoff",
                                                         {"request_reference"}};
template <>
constexpr TextRecord<1> kTextRecord<HollinRestoreHandoff>{"HollinRestoreHandoff",
                                                          {"restore_reference"}};
template <>
constexpr TextRecord<2> kTextRecord<IncidentUpdate>{"IncidentUpdate",
                                                    {"incident_reference", "new_status"}};
template <>
constexpr TextRecord<1> kTextRecord<LedgerEvidenceExport>{"LedgerEvidenceExport",
                                                          {"evidence_kind"}};
template <>
constexpr TextRecord<1> kTextRecord<WebhookNotification>{"WebhookNotification", {"endpoint_name"}};
template <>
constexpr TextRecord<1> kTextRecord<PolicyCheck>{"PolicyCheck", {"action"}};
template <>
constexpr TextRecord<1> kTextRecord<Branch>{"Branch", {"fact"}};
template <>
constexpr TextRecord<1> kTextRecord<Notification>{"Notification", {"subject"}};

template <typename T>
concept IsTextRecord = requires { kTextRecord<T>.keys; };

// The texts of a record of texts, in member order.
template <IsTextRecord T>
auto texts_of(const T& record) {
  static_assert(kTextRecord<T>.keys.size() <= 2, "name the members of longer records here");
  if constexpr (kTextRecord<T>.keys.size() == 1) {
    const auto& [first] = record;
    return std::array<const std::string*, 1>{&first};
  } else {
    const auto& [first, second] = record;
    return std::array<const std::string*, 2>{&first, &second};
  }
}

template <IsTextRecord T>
Result<T> read_texts(Element object) {
  constexpr auto& kKeys = kTextRecord<T>.keys;
  const Fields fields = TRY(Fields::read(object, kTextRecord<T>.name, kKeys));
  std::array<std::string, kKeys.size()> texts;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    texts[i] = TRY(json::read_string(TRY(fields.required(i))));
  }
  return std::apply([](auto&... text) { return T{std::move(text)...}; }, texts);
}

// The tag, then the texts under their keys.
template <IsTextRecord T>
Value text_object(std::string_view tag_key, std::string_view tag, const T& record) {
  constexpr auto& kKeys = kTextRecord<T>.keys;
  const auto texts = texts_of(record);
  json::Object object;
  object.add(std::string(tag_key), Value(std::string(tag)));
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    object.add(std::string(kKeys[i]), Value(*texts[i]));
  }
  return Value(std::move(object));
}

constexpr auto kManualTaskKeys =
    std::to_array<std::string_view>({"title", "description_encrypted"});
constexpr auto kApprovalKeys =
    std::to_array<std::string_view>({"approval_type", "expires_in_seconds"});
constexpr auto kAdapterActionKeys = std::to_array<std::string_view>({"action"});
constexpr auto kTimerKeys = std::to_array<std::string_view>({"duration_seconds"});

Result<ManualTask> read_manual_task(Element object) {
  enum Field : std::size_t { kTitle, kDescriptionEncrypted, kFieldCount };
  static_assert(kManualTaskKeys.size() == kFieldCount);
  const Fields fields = TRY(Fields::read(object, "ManualTask", kManualTaskKeys));
  ManualTask task;
  task.title = TRY(json::read_string(TRY(fields.required(kTitle))));
  if (auto bytes = fields.nullable(kDescriptionEncrypted)) {
    task.description_encrypted = TRY(json::read_bytes(*bytes));
  }
  return task;
}

Result<Approval> read_approval(Element object) {
  enum Field : std::size_t { kApprovalType, kExpiresInSeconds, kFieldCount };
  static_assert(kApprovalKeys.size() == kFieldCount);
  const Fields fields = TRY(Fields::read(object, "Approval", kApprovalKeys));
  Approval approval;
  approval.approval_type = TRY(json::read_string(TRY(fields.required(kApprovalType))));
  approval.expires_in_seconds = TRY(json::read_i64(TRY(fields.required(kExpiresInSeconds))));
  return approval;
}

// Its texts keep the step kind's former struct name, AdapterAction.
Result<AdapterActionStep> read_adapter_action(Element object) {
  auto action =
      TRY(json::read_one_field(object, "AdapterAction", kAdapterActionKeys[0], read_adapter_kind));
  return AdapterActionStep{std::move(action)};
}

Result<Timer> read_timer(Element object) {
  const std::int64_t seconds =
      TRY(json::read_one_field(object, "Timer", kTimerKeys[0], json::read_i64));
  return Timer{seconds};
}

constexpr std::array<json::TaggedKeys, 7> kStepKindKeys = {{
    {kStepKindTags[0], kManualTaskKeys},
    {kStepKindTags[1], kApprovalKeys},
    {kStepKindTags[2], kTextRecord<PolicyCheck>.keys},
    {kStepKindTags[3], kAdapterActionKeys},
    {kStepKindTags[4], kTimerKeys},
    {kStepKindTags[5], kTextRecord<Branch>.keys},
    {kStepKindTags[6], kTextRecord<Notification>.keys},
}};

constexpr std::array<json::TaggedKeys, 7> kAdapterKindKeys = {{
    {kAdapterTags[0], kTextRecord<QuarvisFindingUpdate>.keys},
    {kAdapterTags[1], kTextRecord<LunnetRolloutHandoff>.keys},
    {kAdapterTags[2], kTextRecord<BrisenAccessHandoff>.keys},
    {kAdapterTags[3], kTextRecord<HollinRestoreHandoff>.keys},
    {kAdapterTags[4], kTextRecord<IncidentUpdate>.keys},
    {kAdapterTags[5], kTextRecord<LedgerEvidenceExport>.keys},
    {kAdapterTags[6], kTextRecord<WebhookNotification>.keys},
}};

}  // namespace

std::span<const json::TaggedKeys> step_kind_keys() { return kStepKindKeys; }
std::span<const json::TaggedKeys> adapter_kind_keys() { return kAdapterKindKeys; }

Result<AdapterKind> read_adapter_kind(Element element) {
  return json::read_tagged<AdapterKind, read_texts<QuarvisFindingUpdate>,
                           read_texts<LunnetRolloutHandoff>, read_texts<BrisenAccessHandoff>,
                           read_texts<HollinRestoreHandoff>, read_texts<IncidentUpdate>,
                           read_texts<LedgerEvidenceExport>, read_texts<WebhookNotification>>(
      element, kAdapterKindTag, "AdapterKind", kAdapterTags);
}

Result<StepKind> read_step_kind(Element element) {
  return json::read_tagged<StepKind, read_manual_task, read_approval, read_texts<PolicyCheck>,
                           read_adapter_action, read_timer, read_texts<Branch>,
                           read_texts<Notification>>(element, kStepKindTag, "StepKind",
                                                     kStepKindTags);
}

Result<StepDefinition> read_step_definition(Element element) {
  enum Field : std::size_t { kStepId, kName, kKind, kRisk, kFieldCount };
  static_assert(kStepDefinitionKeys.size() == kFieldCount);
  const Fields fields = TRY(Fields::read(element, "StepDefinition", kStepDefinitionKeys));
  auto step_id = TRY(StepId::from_json(TRY(fields.required(kStepId))));
  auto name = TRY(json::read_string(TRY(fields.required(kName))));
  auto kind = TRY(read_step_kind(TRY(fields.required(kKind))));
  auto risk = TRY(kRiskLevelNames.read(TRY(fields.required(kRisk))));
  return StepDefinition{std::move(step_id), std::move(name), std::move(kind), risk};
}

Result<StepEdge> read_step_edge(Element element) {
  enum Field : std::size_t { kFrom, kTo, kWhen, kFieldCount };
  static_assert(kStepEdgeKeys.size() == kFieldCount);
  // The array form may stop after `to`, leaving the edge without a condition.
  const Fields fields = TRY(Fields::read(element, "StepEdge", kStepEdgeKeys, kWhen));
  auto from = TRY(StepId::from_json(TRY(fields.required(kFrom))));
  auto to = TRY(StepId::from_json(TRY(fields.required(kTo))));
  StepEdge edge{std::move(from), std::move(to), std::nullopt};
  if (auto when = fields.nullable(kWhen)) edge.when = TRY(json::read_string(*when));
  return edge;
}

namespace {

using StepItems = json::StreamedItems<StepDefinition>;
using EdgeItems = json::StreamedItems<StepEdge>;

// Streamed steps and edges are checked here but left with their collectors,
// for the caller to move in with take_collected.
Result<WorkflowTemplate> read_template(Element element, StepItems& step_items,
                                       EdgeItems& edge_items) {
  enum Field : std::size_t {
    kContractVersion,
    kTemplateId,
    kTenantId,
    kWorkspaceId,
    kName,
    kDescription,
    kVersion,
    kStatus,
    kSteps,
    kEdges,
    kCreatedAt,
    kUpdatedAt,
    kFieldCount,
  };
  static_assert(kWorkflowTemplateKeys.size() == kFieldCount);
  const Fields fields = TRY(Fields::read(element, "WorkflowTemplate", kWorkflowTemplateKeys));
  auto contract_version = TRY(json::read_u16(TRY(fields.required(kContractVersion))));
  auto template_id = TRY(TemplateId::from_json(TRY(fields.required(kTemplateId))));
  auto tenant_id = TRY(tessil_contracts::TenantId::from_json(TRY(fields.required(kTenantId))));
  auto workspace_id =
      TRY(tessil_contracts::WorkspaceId::from_json(TRY(fields.required(kWorkspaceId))));
  auto name = TRY(json::read_string(TRY(fields.required(kName))));
  auto description = TRY(json::read_string(TRY(fields.required(kDescription))));
  auto version = TRY(json::read_u64(TRY(fields.required(kVersion))));
  auto status = TRY(kTemplateStatusNames.read(TRY(fields.required(kStatus))));
  auto steps = TRY(step_items.take_later(TRY(fields.required(kSteps))));
  auto edges = TRY(edge_items.take_later(TRY(fields.required(kEdges))));
  auto created_at = TRY(Timestamp::from_json(TRY(fields.required(kCreatedAt))));
  auto updated_at = TRY(Timestamp::from_json(TRY(fields.required(kUpdatedAt))));
  return WorkflowTemplate{contract_version, std::move(template_id), std::move(tenant_id),
                          std::move(workspace_id), std::move(name), std::move(description),
                          version, status, std::move(steps), std::move(edges),
                          created_at, updated_at};
}

}  // namespace

Result<WorkflowTemplate> read_workflow_template(Element element) {
  StepItems steps(read_step_definition);
  EdgeItems edges(read_step_edge);
  return read_template(element, steps, edges);  // a tree streams nothing
}

Result<WorkflowTemplate> read_workflow_template_text(std::string text) {
  // About the fewest bytes a step or an edge takes in the text, with its ids
  // and required members: a text rarely holds more of them than this allows,
  // and more cost only a copy.
  constexpr std::size_t kLeastStepBytes = 100;
  constexpr std::size_t kLeastEdgeBytes = 80;
  StepItems steps(read_step_definition, text.size() / kLeastStepBytes);
  EdgeItems edges(read_step_edge, text.size() / kLeastEdgeBytes);
  const std::array<json::StreamedArray, 2> streamed = {{{"steps", &steps}, {"edges", &edges}}};
  WorkflowTemplate read = TRY([&]() -> Result<WorkflowTemplate> {
    const auto document = TRY(json::Document::parse(std::move(text), streamed, json::Texts::composed));
    return read_template(document.root(), steps, edges);
  }());
  // The text is gone by now: the records move into place without it beside them.
  if (read.steps.empty()) read.steps = steps.take_collected();
  if (read.edges.empty()) read.edges = edges.take_collected();
  return read;
}

std::string_view step_kind_tag(const StepKind& kind) { return kStepKindTags[kind.index()]; }

std::string_view adapter_tag(const AdapterKind& adapter) { return kAdapterTags[adapter.index()]; }

Value to_json(const AdapterKind& adapter) {
  const std::string_view tag = adapter_tag(adapter);
  return std::visit([&](const auto& a) { return text_object(kAdapterKindTag, tag, a); }, adapter);
}

Value to_json(const StepKind& kind) {
  constexpr std::string_view kTag = kStepKindTag;
  const std::string_view tag = step_kind_tag(kind);
  return std::visit(
      [&](const auto& k) -> Value {
        using T = std::decay_t<decltype(k)>;
        if constexpr (IsTextRecord<T>) {
          return text_object(kTag, tag, k);
        } else {
          json::Object object;
          object.add(std::string(kTag), Value(std::string(tag)));
          if constexpr (std::is_same_v<T, ManualTask>) {
            object.add("title", Value(k.title));
            object.add("description_encrypted",
                       k.description_encrypted ? json::bytes_to_json(*k.description_encrypted)
                                               : Value());
          } else if constexpr (std::is_same_v<T, Approval>) {
            object.add("approval_type", Value(k.approval_type));
            object.add("expires_in_seconds", Value::integer(k.expires_in_seconds));
          } else if constexpr (std::is_same_v<T, AdapterActionStep>) {
            object.add("action", to_json(k.action));
          } else {
            static_assert(std::is_same_v<T, Timer>);
            object.add("duration_seconds", Value::integer(k.duration_seconds));
          }
          return Value(std::move(object));
        }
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
