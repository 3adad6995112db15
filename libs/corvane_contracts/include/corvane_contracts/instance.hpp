#pragma once
// Workflow instances: one run of a template, with the records the engine made
// while running it. Only the engine creates and changes instances; the program
// writes them as JSON and reads them back to take a saved instance on.
//
// The JSON form writes every field, in declaration order, with null for each
// absent optional value; facts in ascending byte order of their keys, byte
// strings as arrays of numbers, enumerations by their JSON names.

#include <cstdint>
#include <map>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corvane_contracts/ids.hpp"
#include "corvane_contracts/instance_status.hpp"
#include "corvane_contracts/transition.hpp"
#include "corvane_contracts/workflow_template.hpp"
#include "json/enum_names.hpp"
#include "json/value.hpp"
#include "tessil_contracts/ids.hpp"
#include "tessil_contracts/timestamp.hpp"

namespace corvane_contracts {

// Instance facts by name, in ascending byte order of the names.
using Facts = std::map<std::string, std::string>;

enum class TaskStatus { Open, Completed, Cancelled, Expired };

inline constexpr json::EnumNames<TaskStatus, 4> kTaskStatusNames{
    {"open", "completed", "cancelled", "expired"},
    {"Open", "Completed", "Cancelled", "Expired"},
};

enum class ApprovalDecision { Pending, Approved, Rejected, NeedsChanges, Expired, Cancelled };

inline constexpr json::EnumNames<ApprovalDecision, 6> kApprovalDecisionNames{
    {"pending", "approved", "rejected", "needs_changes", "expired", "cancelled"},
    {"Pending", "Approved", "Rejected", "NeedsChanges", "Expired", "Cancelled"},
};

enum class ActionStatus { Queued, Completed, Failed, Cancelled };

inline constexpr json::EnumNames<ActionStatus, 4> kActionStatusNames{
    {"queued", "completed", "failed", "cancelled"},
    {"Queued", "Completed", "Failed", "Cancelled"},
};

// A manual task the instance waits on.
struct TaskRecord {
  TaskId task_id;
  InstanceId instance_id;
  StepId step_id;
  std::string title;
  std::optional<std::vector<std::uint8_t>> description_encrypted;
  TaskStatus status;
  tessil_contracts::Timestamp created_at;
  std::optional<tessil_contracts::Timestamp> completed_at;

  friend bool operator==(const TaskRecord&, const TaskRecord&) = default;
};

// A request for a human decision.
struct ApprovalRecord {
  ApprovalId approval_id;
  InstanceId instance_id;
  StepId step_id;
  std::string approval_type;
  ApprovalDecision decision;
  std::optional<std::vector<std::uint8_t>> reason_encrypted;
  tessil_contracts::Timestamp expires_at;
  tessil_contracts::Timestamp created_at;
  std::optional<tessil_contracts::Timestamp> decided_at;

  friend bool operator==(const ApprovalRecord&, const ApprovalRecord&) = default;
};

// An action queued for an adapter worker; only recorded, never carried out
// by this program.
struct AdapterAction {
  ActionId action_id;
  InstanceId instance_id;
  StepId step_id;
  AdapterKind action;
  ActionStatus status;
  tessil_contracts::Timestamp queued_at;

  friend bool operator==(const AdapterAction&, const AdapterAction&) = default;
};

struct WorkflowInstance {
  std::uint16_t contract_version;
  InstanceId instance_id;
  tessil_contracts::TenantId tenant_id;
  tessil_contracts::WorkspaceId workspace_id;
  TemplateId template_id;
  std::uint64_t template_version;
  std::string title;
  InstanceStatus status;
  std::optional<StepId> current_step;  // the step last entered; none after the flow ended
  Facts facts;
  std::vector<TaskRecord> tasks;
  std::vector<ApprovalRecord> approvals;
  std::vector<AdapterAction> actions;
  std::vector<TransitionRecord> transitions;  // the last one's `to` is `status`
  tessil_contracts::Timestamp started_at;
  std::optional<tessil_contracts::Timestamp> ended_at;  // set when the status is terminal

  friend bool operator==(const WorkflowInstance&, const WorkflowInstance&) = default;
};

// Append the compact JSON form. Written straight from the records: an
// instance of a long run holds hundreds of thousands of them.
void append_json(const TaskRecord& task, std::string& out);
void append_json(const ApprovalRecord& approval, std::string& out);
void append_json(const AdapterAction& action, std::string& out);
void append_json(const WorkflowInstance& instance, std::string& out);
// Takes what has been written so far and leaves `out` empty.
using Drain = std::function<void(std::string& out)>;
// As above, handing the text to `drain` whenever a megabyte or so has piled
// up, so that the report of a long run is never held whole.
void append_json(const WorkflowInstance& instance, std::string& out, const Drain& drain);

// Read the JSON form above back, with the lenient rules of every reader
// (keys in any order, unknown keys ignored, faults positioned). Nothing is
// checked beyond the form: verify_instance judges whether the records hold
// together.
[[nodiscard]] json::Result<TaskRecord> read_task_record(json::Element element);
[[nodiscard]] json::Result<ApprovalRecord> read_approval_record(json::Element element);
[[nodiscard]] json::Result<AdapterAction> read_adapter_action_record(json::Element element);
[[nodiscard]] json::Result<WorkflowInstance> read_workflow_instance(json::Element element);

}  // namespace corvane_contracts
