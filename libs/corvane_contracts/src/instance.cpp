#include "corvane_contracts/instance.hpp"

#include "json/object_writer.hpp"
#include "json/writer.hpp"

namespace corvane_contracts {
namespace {

void optional_text(json::ObjectWriter& object, std::string_view key,
                   const std::optional<tessil_contracts::Timestamp>& at) {
  if (at) {
    object.text(key, at->to_rfc3339());
  } else {
    object.null(key);
  }
}

void optional_bytes(json::ObjectWriter& object, std::string_view key,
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
  object.text("task_id", task.task_id.to_string());
  object.text("instance_id", task.instance_id.to_string());
  object.text("step_id", task.step_id.to_string());
  object.text("title", task.title);
  optional_bytes(object, "description_encrypted", task.description_encrypted);
  object.text("status", kTaskStatusNames.json_name(task.status));
  object.text("created_at", task.created_at.to_rfc3339());
  optional_text(object, "completed_at", task.completed_at);
}

void append_json(const ApprovalRecord& approval, std::string& out) {
  json::ObjectWriter object(out);
  object.text("approval_id", approval.approval_id.to_string());
  object.text("instance_id", approval.instance_id.to_string());
  object.text("step_id", approval.step_id.to_string());
  object.text("approval_type", approval.approval_type);
  object.text("decision", kApprovalDecisionNames.json_name(approval.decision));
  optional_bytes(object, "reason_encrypted", approval.reason_encrypted);
  object.text("expires_at", approval.expires_at.to_rfc3339());
  object.text("created_at", approval.created_at.to_rfc3339());
  optional_text(object, "decided_at", approval.decided_at);
}

void append_json(const AdapterAction& action, std::string& out) {
  json::ObjectWriter object(out);
  object.text("action_id", action.action_id.to_string());
  object.text("instance_id", action.instance_id.to_string());
  object.text("step_id", action.step_id.to_string());
  object.value("action", to_json(action.action));
  object.text("status", kActionStatusNames.json_name(action.status));
  object.text("queued_at", action.queued_at.to_rfc3339());
}

void append_json(const WorkflowInstance& instance, std::string& out) {
  append_json(instance, out, [](std::string&) {});
}

void append_json(const WorkflowInstance& instance, std::string& out, const Drain& drain) {
  json::ObjectWriter object(out);
  object.unsigned_integer("contract_version", instance.contract_version);
  object.text("instance_id", instance.instance_id.to_string());
  object.text("tenant_id", instance.tenant_id.to_string());
  object.text("workspace_id", instance.workspace_id.to_string());
  object.text("template_id", instance.template_id.to_string());
  object.unsigned_integer("template_version", instance.template_version);
  object.text("title", instance.title);
  object.text("status", kInstanceStatusNames.json_name(instance.status));
  if (instance.current_step) {
    object.text("current_step", instance.current_step->to_string());
  } else {
    object.null("current_step");
  }
  {
    json::ObjectWriter facts(object.member("facts"));
    for (const auto& [name, value] : instance.facts) facts.text(name, value);
  }
  append_array(object.member("tasks"), instance.tasks, drain);
  append_array(object.member("approvals"), instance.approvals, drain);
  append_array(object.member("actions"), instance.actions, drain);
  append_array(object.member("transitions"), instance.transitions, drain);
  object.text("started_at", instance.started_at.to_rfc3339());
  optional_text(object, "ended_at", instance.ended_at);
}

}  // namespace corvane_contracts
