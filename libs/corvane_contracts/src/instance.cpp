#include "corvane_contracts/instance.hpp"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "json/object_writer.hpp"
#include "json/map.hpp"
#include "json/writer.hpp"
#include "tessil_error/try.hpp"

namespace corvane_contracts {
namespace {

void optional_text(json::ObjectWriter& object, json::Key key,
                   const std::optional<tessil_contracts::Timestamp>& at) {
  if (at) {
    object.plain_text(key, at->rfc3339_text());
  } else {
    object.null(key);
  }
}

void optional_bytes(json::ObjectWriter& object, json::Key key,
                    const std::optional<std::vector<std::uint8_t>>& bytes) {
  if (bytes) {
    object.bytes(key, *bytes);
  } else {
    object.null(key);
  }
}

// Text held back before it goes to the drain.
constexpr std::size_t kDrainBytes = std::size_t{1} << 20;

template <typename Records>
void append_array(std::string& out, const Records& records, const Drain& drain) {
  out += '[';
  bool first = true;
  for (const auto& record : records) {
    if (!first) out += ',';
    first = false;
    append_json(record, out);
    if (out.size() >= kDrainBytes) drain(out);
  }
  out += ']';
}

}  // namespace

void append_json(const TaskRecord& task, std::string& out) {
  json::ObjectWriter object(out);
  object.plain_text("task_id", task.task_id.text());
  object.plain_text("instance_id", task.instance_id.text());
  object.plain_text("step_id", task.step_id.text());
  object.text("title", task.title);
  optional_bytes(object, "description_encrypted", task.description_encrypted);
  object.plain_text("status", kTaskStatusNames.json_name(task.status));
  object.plain_text("created_at", task.created_at.rfc3339_text());
  optional_text(object, "completed_at", task.completed_at);
}

void append_json(const ApprovalRecord& approval, std::string& out) {
  json::ObjectWriter object(out);
  object.plain_text("approval_id", approval.approval_id.text());
  object.plain_text("instance_id", approval.instance_id.text());
  object.plain_text("step_id", approval.step_id.text());
  object.text("approval_type", approval.approval_type);
  object.plain_text("decision", kApprovalDecisionNames.json_name(approval.decision));
  optional_bytes(object, "reason_encrypted", approval.reason_encrypted);
  object.plain_text("expires_at", approval.expires_at.rfc3339_text());
  object.plain_text("created_at", approval.created_at.rfc3339_text());
  optional_text(object, "decided_at", approval.decided_at);
}

void append_json(const AdapterAction& action, std::string& out) {
  json::ObjectWriter object(out);
  object.plain_text("action_id", action.action_id.text());
  object.plain_text("instance_id", action.instance_id.text());
  object.plain_text("step_id", action.step_id.text());
  object.value("action", to_json(action.action));
  object.plain_text("status", kActionStatusNames.json_name(action.status));
  object.plain_text("queued_at", action.queued_at.rfc3339_text());
}

void append_json(const WorkflowInstance& instance, std::string& out) {
  append_json(instance, out, [](std::string&) {});
}

void append_json(const WorkflowInstance& instance, std::string& out, const Drain& drain) {
  json::ObjectWriter object(out);
  object.unsigned_integer("contract_version", instance.contract_version);
  object.plain_text("instance_id", instance.instance_id.text());
  object.plain_text("tenant_id", instance.tenant_id.text());
  object.plain_text("workspace_id", instance.workspace_id.text());
  object.plain_text("template_id", instance.template_id.text());
  object.unsigned_integer("template_version", instance.template_version);
  object.text("title", instance.title);
  object.plain_text("status", kInstanceStatusNames.json_name(instance.status));
  if (instance.current_step) {
    object.plain_text("current_step", instance.current_step->text());
  } else {
    object.null("current_step");
  }
  {
    json::ObjectWriter facts(object.member("facts"));
    for (const auto& [name, value] : instance.facts) facts.text(json::Key::any(name), value);
  }
  append_array(object.member("tasks"), instance.tasks, drain);
  append_array(object.member("approvals"), instance.approvals, drain);
  append_array(object.member("actions"), instance.actions, drain);
  append_array(object.member("transitions"), instance.transitions, drain);
  object.plain_text("started_at", instance.started_at.rfc3339_text());
  optional_text(object, "ended_at", instance.ended_at);
}

namespace {

using json::Fields;
using json::Result;
using tessil_contracts::Timestamp;

Result<std::optional<Timestamp>> read_optional_time(const Fields& fields, std::size_t i) {
  if (auto at = fields.nullable(i)) return TRY(Timestamp::from_json(*at));
  return std::nullopt;
}

Result<std::optional<std::vector<std::uint8_t>>> read_optional_bytes(const Fields& fields,
                                                                     std::size_t i) {
  if (auto bytes = fields.nullable(i)) return TRY(json::read_bytes(*bytes));
  return std::nullopt;
}

}  // namespace

Result<TaskRecord> read_task_record(json::Element element) {
  enum Field : std::size_t {
    kTaskId,
    kInstanceId,
    kStepId,
    kTitle,
    kDescriptionEncrypted,
    kStatus,
    kCreatedAt,
    kCompletedAt,
    kFieldCount
  };
  static constexpr auto kKeys =
      std::to_array<std::string_view>({"task_id", "instance_id", "step_id", "title",
                                       "description_encrypted", "status", "created_at",
                                       "completed_at"});
  static_assert(kKeys.size() == kFieldCount);
  const Fields fields = TRY(Fields::read(element, "TaskRecord", kKeys));
  auto task_id = TRY(TaskId::from_json(TRY(fields.required(kTaskId))));
  auto instance_id = TRY(InstanceId::from_json(TRY(fields.required(kInstanceId))));
  auto step_id = TRY(StepId::from_json(TRY(fields.required(kStepId))));
  auto title = TRY(json::read_string(TRY(fields.required(kTitle))));
  auto description = TRY(read_optional_bytes(fields, kDescriptionEncrypted));
  const auto status = TRY(kTaskStatusNames.read(TRY(fields.required(kStatus))));
  const auto created_at = TRY(Timestamp::from_json(TRY(fields.required(kCreatedAt))));
  const auto completed_at = TRY(read_optional_time(fields, kCompletedAt));
  return TaskRecord{std::move(task_id), std::move(instance_id), std::move(step_id),
                    std::move(title),   std::move(description), status,
                    created_at,         completed_at};
}

Result<ApprovalRecord> read_approval_record(json::Element element) {
  enum Field : std::size_t {
    kApprovalId,
    kInstanceId,
    kStepId,
    kApprovalType,
    kDecision,
    kReasonEncrypted,
    kExpiresAt,
    kCreatedAt,
    kDecidedAt,
    kFieldCount
  };
  static constexpr auto kKeys = std::to_array<std::string_view>(
      {"approval_id", "instance_id", "step_id", "approval_type", "decision", "reason_encrypted",
       "expires_at", "created_at", "decided_at"});
  static_assert(kKeys.size() == kFieldCount);
  const Fields fields = TRY(Fields::read(element, "ApprovalRecord", kKeys));
  auto approval_id = TRY(ApprovalId::from_json(TRY(fields.required(kApprovalId))));
  auto instance_id = TRY(InstanceId::from_json(TRY(fields.required(kInstanceId))));
  auto step_id = TRY(StepId::from_json(TRY(fields.required(kStepId))));
  auto approval_type = TRY(json::read_string(TRY(fields.required(kApprovalType))));
  const auto decision = TRY(kApprovalDecisionNames.read(TRY(fields.required(kDecision))));
  auto reason = TRY(read_optional_bytes(fields, kReasonEncrypted));
  const auto expires_at = TRY(Timestamp::from_json(TRY(fields.required(kExpiresAt))));
  const auto created_at = TRY(Timestamp::from_json(TRY(fields.required(kCreatedAt))));
  const auto decided_at = TRY(read_optional_time(fields, kDecidedAt));
  return ApprovalRecord{std::move(approval_id), std::move(instance_id), std::move(step_id),
                        std::move(approval_type), decision, std::move(reason),
                        expires_at, created_at, decided_at};
}

Result<AdapterAction> read_adapter_action_record(json::Element element) {
  enum Field : std::size_t {
    kActionId,
    kInstanceId,
    kStepId,
    kAction,
    kStatus,
    kQueuedAt,
    kFieldCount
  };
  static constexpr auto kKeys = std::to_array<std::string_view>(
      {"action_id", "instance_id", "step_id", "action", "status", "queued_at"});
  static_assert(kKeys.size() == kFieldCount);
  const Fields fields = TRY(Fields::read(element, "AdapterAction", kKeys));
  auto action_id = TRY(ActionId::from_json(TRY(fields.required(kActionId))));
  auto instance_id = TRY(InstanceId::from_json(TRY(fields.required(kInstanceId))));
  auto step_id = TRY(StepId::from_json(TRY(fields.required(kStepId))));
  auto action = TRY(read_adapter_kind(TRY(fields.required(kAction))));
  const auto status = TRY(kActionStatusNames.read(TRY(fields.required(kStatus))));
  const auto queued_at = TRY(Timestamp::from_json(TRY(fields.required(kQueuedAt))));
  return AdapterAction{std::move(action_id), std::move(instance_id), std::move(step_id),
                       std::move(action), status, queued_at};
}

Result<WorkflowInstance> read_workflow_instance(json::Element element) {
  enum Field : std::size_t {
    kContractVersion,
    kInstanceId,
    kTenantId,
    kWorkspaceId,
    kTemplateId,
    kTemplateVersion,
    kTitle,
    kStatus,
    kCurrentStep,
    kFacts,
    kTasks,
    kApprovals,
    kActions,
    kTransitions,
    kStartedAt,
    kEndedAt,
    kFieldCount
  };
  static constexpr auto kKeys = std::to_array<std::string_view>(
      {"contract_version", "instance_id", "tenant_id", "workspace_id", "template_id",
       "template_version", "title", "status", "current_step", "facts", "tasks", "approvals",
       "actions", "transitions", "started_at", "ended_at"});
  static_assert(kKeys.size() == kFieldCount);
  const Fields fields = TRY(Fields::read(element, "WorkflowInstance", kKeys));
  const auto contract_version = TRY(json::read_u16(TRY(fields.required(kContractVersion))));
  auto instance_id = TRY(InstanceId::from_json(TRY(fields.required(kInstanceId))));
  auto tenant_id = TRY(tessil_contracts::TenantId::from_json(TRY(fields.required(kTenantId))));
  auto workspace_id =
      TRY(tessil_contracts::WorkspaceId::from_json(TRY(fields.required(kWorkspaceId))));
  auto template_id = TRY(TemplateId::from_json(TRY(fields.required(kTemplateId))));
  const auto template_version = TRY(json::read_u64(TRY(fields.required(kTemplateVersion))));
  auto title = TRY(json::read_string(TRY(fields.required(kTitle))));
  const auto status = TRY(kInstanceStatusNames.read(TRY(fields.required(kStatus))));
  auto facts = TRY(json::read_map(TRY(fields.required(kFacts)), json::read_string));
  auto tasks = TRY(json::read_array(TRY(fields.required(kTasks)), read_task_record));
  auto approvals = TRY(json::read_array(TRY(fields.required(kApprovals)), read_approval_record));
  auto actions = TRY(json::read_array(TRY(fields.required(kActions)), read_adapter_action_record));
  auto transitions =
      TRY(json::read_array(TRY(fields.required(kTransitions)), read_transition_record));
  const auto started_at = TRY(Timestamp::from_json(TRY(fields.required(kStartedAt))));
  const auto ended_at = TRY(read_optional_time(fields, kEndedAt));
  std::optional<StepId> current_step;
  if (auto step = fields.nullable(kCurrentStep)) current_step = TRY(StepId::from_json(*step));
  return WorkflowInstance{contract_version,      std::move(instance_id), std::move(tenant_id),
                          std::move(workspace_id), std::move(template_id), template_version,
                          std::move(title),      status,                 std::move(current_step),
                          std::move(facts),      std::move(tasks),       std::move(approvals),
                          std::move(actions),    std::move(transitions), started_at,
                          ended_at};
}

}  // namespace corvane_contracts
