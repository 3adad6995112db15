#include "corvane_contracts/instance.hpp"

#include <utility>

namespace corvane_contracts {
namespace {

using json::Value;

template <typename T>
Value optional_to_json(const std::optional<T>& value) {
  return value ? value->to_json() : Value();
}

Value optional_bytes_to_json(const std::optional<std::vector<std::uint8_t>>& bytes) {
  return bytes ? json::bytes_to_json(*bytes) : Value();
}

Value facts_to_json(const Facts& facts) {
  json::Object object;
  object.members().reserve(facts.size());
  for (const auto& [name, value] : facts) object.add(name, Value(value));
  return Value(std::move(object));
}

}  // namespace

Value to_json(const TaskRecord& task) {
  json::Object object;
  object.add("task_id", task.task_id.to_json());
  object.add("instance_id", task.instance_id.to_json());
  object.add("step_id", task.step_id.to_json());
  object.add("title", Value(task.title));
  object.add("description_encrypted", optional_bytes_to_json(task.description_encrypted));
  object.add("status", kTaskStatusNames.to_json(task.status));
  object.add("created_at", task.created_at.to_json());
  object.add("completed_at", optional_to_json(task.completed_at));
  return Value(std::move(object));
}

Value to_json(const ApprovalRecord& approval) {
  json::Object object;
  object.add("approval_id", approval.approval_id.to_json());
  object.add("instance_id", approval.instance_id.to_json());
  object.add("step_id", approval.step_id.to_json());
  object.add("approval_type", Value(approval.approval_type));
  object.add("decision", kApprovalDecisionNames.to_json(approval.decision));
  object.add("reason_encrypted", optional_bytes_to_json(approval.reason_encrypted));
  object.add("expires_at", approval.expires_at.to_json());
  object.add("created_at", approval.created_at.to_json());
  object.add("decided_at", optional_to_json(approval.decided_at));
  return Value(std::move(object));
}

Value to_json(const AdapterAction& action) {
  json::Object object;
  object.add("action_id", action.action_id.to_json());
  object.add("instance_id", action.instance_id.to_json());
  object.add("step_id", action.step_id.to_json());
  object.add("action", to_json(action.action));
  object.add("status", kActionStatusNames.to_json(action.status));
  object.add("queued_at", action.queued_at.to_json());
  return Value(std::move(object));
}

Value to_json(const WorkflowInstance& instance) {
  json::Object object;
  object.members().reserve(16);
  object.add("contract_version", Value::unsigned_integer(instance.contract_version));
  object.add("instance_id", instance.instance_id.to_json());
  object.add("tenant_id", instance.tenant_id.to_json());
  object.add("workspace_id", instance.workspace_id.to_json());
  object.add("template_id", instance.template_id.to_json());
  object.add("template_version", Value::unsigned_integer(instance.template_version));
  object.add("title", Value(instance.title));
  object.add("status", kInstanceStatusNames.to_json(instance.status));
  object.add("current_step", optional_to_json(instance.current_step));
  object.add("facts", facts_to_json(instance.facts));
  const auto each = [](const auto& record) { return to_json(record); };
  object.add("tasks", json::array_to_json(instance.tasks, each));
  object.add("approvals", json::array_to_json(instance.approvals, each));
  object.add("actions", json::array_to_json(instance.actions, each));
  object.add("transitions", json::array_to_json(instance.transitions, each));
  object.add("started_at", instance.started_at.to_json());
  object.add("ended_at", optional_to_json(instance.ended_at));
  return Value(std::move(object));
}

}  // namespace corvane_contracts
