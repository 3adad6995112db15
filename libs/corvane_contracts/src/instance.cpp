#include "corvane_contracts/instance.hpp"

#include "json/object_writer.hpp"
#include "json/writer.hpp"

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

}  // namespace corvane_contracts
