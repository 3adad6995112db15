/*
 * Checks a saved workflow instance for consistency with itself and with the definition it is
 * loaded against, and converts saved instances to and from their JSON file form. The one-argument
 * verify_instance checks the hash chain, then the walk of statuses, then which tasks and approvals
 * transitions closed, then the waits that created them. Each check stops at the first fault with
 * an InstanceInvalid error. The two-argument verify_instance adds the definition checks:
 * production mode needs a publisher key, the template's canonical-JSON hash and its id and version
 * must match, and every named step must exist and fit its wait.
 */
#include "corvane_engine/saved_instance.hpp"

#include <array>
#include <cstdint>
#include <string_view>
#include <optional>
#include <vector>
#include <utility>

#include "closing_reasons.hpp"
#include "parking.hpp"
#include "corvane_engine/step_graph.hpp"
#include "json/enum_names.hpp"
#include "json/object_writer.hpp"
#include "json/writer.hpp"
#include "tessil_crypto/canonical.hpp"
#include "tessil_error/try.hpp"

namespace corvane_engine {
namespace {

using corvane_contracts::ApprovalDecision;
using corvane_contracts::InstanceStatus;
using corvane_contracts::StepDefinition;
using corvane_contracts::TaskStatus;
using corvane_contracts::TransitionRecord;
using corvane_contracts::WorkflowInstance;

// One table serves both writing and reading the mode member, so the spellings written by
// to_file_text are the ones read_saved_instance accepts.
constexpr json::EnumNames<LoadMode, 2> kLoadModeNames{
    {"development", "production"},
    {"Development", "Production"},
};

std::string name_of(InstanceStatus status) {
  return std::string(corvane_contracts::kInstanceStatusNames.json_name(status));
}

std::unexpected<EngineError> invalid(std::string text) {
  return std::unexpected(EngineError::instance_invalid(std::move(text)));
}

std::string transition_name(std::size_t i) { return "transition " + std::to_string(i); }

// The first record of the chain whose hash or link is wrong. Only looked for
// once the whole chain was found not to verify, which it does side by side.
std::expected<void, EngineError> verify_chain(const WorkflowInstance& instance) {
  const auto& records = instance.transitions;
  // The whole chain is checked at once first; the per-record loop below runs only to name which
  // record breaks it.
  if (corvane_contracts::verify_transition_chain(records)) return {};
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!corvane_contracts::verify(records[i])) {
      return invalid(transition_name(i) + " does not match its hash");
    }
    const auto& previous = records[i].previous_hash;
    // The first record must carry no previous hash, and every later one must carry exactly the
    // hash of the record before it.
    if (i == 0 && previous) return invalid("transition 0 links to a record before it");
    if (i > 0 && previous != records[i - 1].hash) {
      return invalid(transition_name(i) + " does not link to " + transition_name(i - 1));
    }
  }
  return {};
}

std::expected<void, EngineError> verify_records(const WorkflowInstance& instance) {
  const auto& records = instance.transitions;
  // An empty chain is refused up front, because the walk below starts at Draft and would otherwise
  // accept a Draft instance with no transitions at all.
  if (records.empty()) return invalid("it has no transitions");
  // reached is the status the next record must start from, e.g. records Draft->A then A->B leave
  // it at B, which instance.status must then equal.
  InstanceStatus reached = InstanceStatus::Draft;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const TransitionRecord& record = records[i];
    // Sequence numbers must equal positions, so a skipped, repeated or reordered record fails
    // here.
    if (record.sequence != i) {
      return invalid(transition_name(i) + " has sequence " + std::to_string(record.sequence));
    }
    if (record.instance_id != instance.instance_id) {
      return invalid(transition_name(i) + " belongs to instance " +
                     record.instance_id.to_string());
    }
    if (record.from != reached) {
      return invalid(transition_name(i) + " starts from " + name_of(record.from) + ", not " +
                     name_of(reached));
    }
    if (!corvane_contracts::can_transition(record.from, record.to)) {
      return invalid(transition_name(i) + " goes " + name_of(record.from) + " -> " +
                     name_of(record.to) + ", which no instance may");
    }
    reached = record.to;
  }
  if (instance.status != reached) {
    return invalid("its status is " + name_of(instance.status) + ", but its last transition ends at " +
                   name_of(reached));
  }
  // ended_at must be set exactly when the status is terminal; either mismatch is refused.
  const bool terminal = corvane_contracts::is_terminal(instance.status);
  if (terminal != instance.ended_at.has_value()) {
    return invalid(std::string(terminal ? "ended_at is missing" : "ended_at is set") + " on a " +
                   name_of(instance.status) + " instance");
  }
  return {};
}

// What the transitions say each task and approval became, by position in
// the instance's lists. A wait for a task or an approval creates the next
// record of its kind, so the chain itself says which record the transition
// leaving that wait closed; its reason must be the one the engine writes for
// that record.
struct Closings {
  // There is one slot per task, in list order; an empty slot means no transition closed that task.
  std::vector<std::optional<TaskStatus>> tasks;
  std::vector<std::optional<ApprovalDecision>> approvals;
  // This is set when any transition enters Cancelled, which is what allows records still marked
  // cancelled to pass verify_closing.
  bool cancelled = false;
};

Closings closings_of(const WorkflowInstance& instance) {
  Closings closings{std::vector<std::optional<TaskStatus>>(instance.tasks.size()),
                    std::vector<std::optional<ApprovalDecision>>(instance.approvals.size())};
  // These count the waits entered so far: the n-th wait of a kind created record n-1, so a
  // transition leaving a wait closes the record opened last.
  std::size_t tasks_opened = 0;
  std::size_t approvals_opened = 0;
  for (const TransitionRecord& record : instance.transitions) {
    if (record.to == InstanceStatus::Cancelled) closings.cancelled = true;
    // verify_closings runs before verify_created has matched counts, so a chain with more waits
    // than records must not index past the list; that mismatch is reported later.
    if (record.from == InstanceStatus::WaitingForTask && tasks_opened > 0 &&
        tasks_opened <= instance.tasks.size()) {
      const std::size_t i = tasks_opened - 1;
      // A task counts as completed only when closes() accepts the leaving transition's reason for
      // kTaskCompleted and this task's id; any other reason leaves the slot empty.
      if (closes(kTaskCompleted, instance.tasks[i].task_id.text().view(), record.reason)) {
        closings.tasks[i] = TaskStatus::Completed;
      }
    }
    if (record.from == InstanceStatus::WaitingForApproval && approvals_opened > 0 &&
        approvals_opened <= instance.approvals.size()) {
      const std::size_t i = approvals_opened - 1;
      const auto id = instance.approvals[i].approval_id.text();
      if (closes(kApprovalApproved, id.view(), record.reason)) {
        closings.approvals[i] = ApprovalDecision::Approved;
      } else if (closes(kApprovalRejected, id.view(), record.reason)) {
        closings.approvals[i] = ApprovalDecision::Rejected;
      }
    }
    // The counts are raised only after the checks, so the wait a record leaves is matched with the
    // record opened before it, never with one this record opens.
    if (record.to == InstanceStatus::WaitingForTask) ++tasks_opened;
    if (record.to == InstanceStatus::WaitingForApproval) ++approvals_opened;
  }
  return closings;
}

// A record no longer open must have been closed by a transition: the one that
// left its wait, or the cancellation that closes everything still open.
template <typename Status, std::size_t N>
std::expected<void, EngineError> verify_closing(std::string_view kind, const std::string& id,
                                                Status status, Status open, Status cancelled,
                                                std::optional<Status> closed,
                                                bool instance_cancelled,
                                                const json::EnumNames<Status, N>& names) {
  // This builds the shared start of either message, e.g. "task <id> is <status>" with the JSON
  // spelling of the status.
  const std::string record = std::string(kind) + " " + id + " is " + std::string(names.json_name(status));
  if (closed) {
    if (status != *closed) {
      return invalid(record + ", but a transition made it " +
                     std::string(names.json_name(*closed)));
    }
    return {};
  }
  // With no closing transition, an Open task passes, a Cancelled task passes only if the instance
  // was cancelled, and a Completed task fails.
  if (status == open || (status == cancelled && instance_cancelled)) return {};
  return invalid(record + ", but no transition made it so");
}

std::expected<void, EngineError> verify_closings(const WorkflowInstance& instance) {
  const Closings closings = closings_of(instance);
  for (std::size_t i = 0; i < instance.tasks.size(); ++i) {
    const auto& task = instance.tasks[i];
    // Each task, approval and action must belong to this instance, so records cannot be borrowed
    // from another saved instance.
    if (task.instance_id != instance.instance_id) {
      return invalid("task " + task.task_id.to_string() + " belongs to instance " +
                     task.instance_id.to_string());
    }
    TRY(verify_closing("task", task.task_id.to_string(), task.status, TaskStatus::Open,
                       TaskStatus::Cancelled, closings.tasks[i], closings.cancelled,
                       corvane_contracts::kTaskStatusNames));
  }
  for (std::size_t i = 0; i < instance.approvals.size(); ++i) {
    const auto& approval = instance.approvals[i];
    if (approval.instance_id != instance.instance_id) {
      return invalid("approval " + approval.approval_id.to_string() + " belongs to instance " +
                     approval.instance_id.to_string());
    }
    TRY(verify_closing("approval", approval.approval_id.to_string(), approval.decision,
                       ApprovalDecision::Pending, ApprovalDecision::Cancelled,
                       closings.approvals[i], closings.cancelled,
                       corvane_contracts::kApprovalDecisionNames));
  }
  // Actions have no closing status to check; only their owner is compared.
  for (const auto& action : instance.actions) {
    if (action.instance_id != instance.instance_id) {
      return invalid("action " + action.action_id.to_string() + " belongs to instance " +
                     action.instance_id.to_string());
    }
  }
  return {};
}

std::string time_text(tessil_contracts::Timestamp at) { return at.to_rfc3339(); }

// The records of one kind were each created by the wait the chain pairs them
// with (see parking.hpp), at that wait's time: none is missing and none was
// added.
template <typename Record, typename Id>
std::expected<void, EngineError> verify_created(const WorkflowInstance& instance,
                                                std::string_view kind,
                                                const std::vector<Record>& records,
                                                Id Record::*id, InstanceStatus waiting) {
  // The list must hold exactly as many records as there were transitions into waiting, so that the
  // k-th parking transition can be paired with records[k] below.
  const std::size_t created = waits_for(instance, waiting);
  if (records.size() != created) {
    return invalid("it has " + std::to_string(records.size()) + " " + std::string(kind) +
                   " records, but its transitions created " + std::to_string(created));
  }
  std::size_t k = 0;
  for (const TransitionRecord& parking : instance.transitions) {
    if (parking.to != waiting) continue;
    const Record& record = records[k++];
    // Each record's creation time must equal the time of the transition that parked for it.
    if (record.created_at != parking.at) {
      return invalid(std::string(kind) + " " + (record.*id).to_string() + " was created at " +
                     time_text(record.created_at) + ", but the wait that created it began at " +
                     time_text(parking.at));
    }
  }
  return {};
}

// A waiting instance stands at the step of the record it waits on.
std::expected<void, EngineError> verify_current_step(const WorkflowInstance& instance) {
  const InstanceStatus status = instance.status;
  if (status != InstanceStatus::WaitingForTask && status != InstanceStatus::WaitingForApproval &&
      status != InstanceStatus::WaitingForTimer) {
    return {};
  }
  // Only the three waiting statuses need a current step; every other status passed above.
  if (!instance.current_step) return invalid("a " + name_of(status) + " instance has no current step");
  const auto stands_at = [&](std::string_view kind, const std::string& id,
                             const corvane_contracts::StepId& step)
      -> std::expected<void, EngineError> {
    if (step == *instance.current_step) return {};
    return invalid("its current step is " + instance.current_step->to_string() + ", but the " +
                   std::string(kind) + " " + id + " it waits on is for step " + step.to_string());
  };
  if (status == InstanceStatus::WaitingForTask) {
    // Since the status equals the last transition's target and verify_created ran first, this
    // status means at least one task exists, and the wait is on the newest one.
    const auto& task = instance.tasks.back();
    return stands_at("task", task.task_id.to_string(), task.step_id);
  }
  if (status == InstanceStatus::WaitingForApproval) {
    const auto& approval = instance.approvals.back();
    return stands_at("approval", approval.approval_id.to_string(), approval.step_id);
  }
  // A timer wait creates no record here; whether its step is a timer is checked against the
  // template in verify_wait_steps.
  return {};
}

std::expected<void, EngineError> verify_waits(const WorkflowInstance& instance) {
  TRY(verify_created(instance, "task", instance.tasks, &corvane_contracts::TaskRecord::task_id,
                     InstanceStatus::WaitingForTask));
  TRY(verify_created(instance, "approval", instance.approvals,
                     &corvane_contracts::ApprovalRecord::approval_id,
                     InstanceStatus::WaitingForApproval));
  return verify_current_step(instance);
}

// Every step a record names is a step of the template.
std::expected<void, EngineError> verify_steps(const WorkflowInstance& instance,
                                              const StepGraph& graph) {
  const auto known = [&](std::string_view what, const std::string& id,
                         const corvane_contracts::StepId& step) -> std::expected<void, EngineError> {
    // graph.find yields no index for a step id the template lacks.
    if (graph.find(step)) return {};
    return invalid(std::string(what) + id + " names step " + step.to_string() +
                   ", which the template does not have");
  };
  // Each label carries its own trailing space, giving "task <id> names step ..."; the current step
  // has no id, hence the empty string.
  if (instance.current_step) TRY(known("the current step", "", *instance.current_step));
  for (const auto& task : instance.tasks) {
    TRY(known("task ", task.task_id.to_string(), task.step_id));
  }
  for (const auto& approval : instance.approvals) {
    TRY(known("approval ", approval.approval_id.to_string(), approval.step_id));
  }
  for (const auto& action : instance.actions) {
    TRY(known("action ", action.action_id.to_string(), action.step_id));
  }
  return {};
}

// Each record is what its wait at its step creates: a task at a manual task;
// an approval that the step can ask for, given what parked the instance,
// with the type and the expiry that step and the parking time give it; and a
// timer waited on is a timer step. REQUIRES: verify_waits and verify_steps
// passed.
std::expected<void, EngineError> verify_wait_steps(const WorkflowInstance& instance,
                                                   const WorkflowDefinition& definition) {
  const auto& steps = definition.workflow_template().steps;
  // Dereferencing the find result relies on verify_steps having found every step named here.
  const auto step_of = [&](const corvane_contracts::StepId& id) -> const StepDefinition& {
    return steps[*definition.graph().find(id)];
  };
  std::size_t tasks = 0;
  std::size_t approvals = 0;
  for (const TransitionRecord& parking : instance.transitions) {
    if (parking.to == InstanceStatus::WaitingForTask) {
      // The parking transitions are walked in order with one counter per kind, repeating the
      // pairing that verify_created confirmed.
      const auto& task = instance.tasks[tasks++];
      if (!parks_at(Park::ManualTask, step_of(task.step_id))) {
        return invalid("task " + task.task_id.to_string() + " names step " +
                       task.step_id.to_string() + ", which is no manual task");
      }
    } else if (parking.to == InstanceStatus::WaitingForApproval) {
      const auto& approval = instance.approvals[approvals++];
      const std::string name = "approval " + approval.approval_id.to_string();
      const StepDefinition& step = step_of(approval.step_id);
      // The recovered park decides both whether the step could ask for this approval and which
      // terms it would give it.
      const Park park = approval_park(parking, step);
      if (!parks_at(park, step)) {
        return invalid(name + " names step " + approval.step_id.to_string() +
                       ", which asks for no such approval");
      }
      // The expected terms are recomputed from the step and the parking time, e.g. an approval for
      // a policy check parked at time T must expire at T plus kGateApprovalSeconds.
      const ApprovalTerms terms = approval_terms(park, step, parking.at);
      if (approval.approval_type != terms.approval_type) {
        return invalid(name + " is not of the type its step asks for");
      }
      if (approval.expires_at != terms.expires_at) {
        return invalid(name + " expires at " + time_text(approval.expires_at) + ", not at " +
                       time_text(terms.expires_at) + " as its step gives it");
      }
    }
  }
  // current_step is known present here, because verify_current_step required it for every waiting
  // status.
  if (instance.status == InstanceStatus::WaitingForTimer &&
      !parks_at(Park::Timer, step_of(*instance.current_step))) {
    return invalid("it waits for a timer at step " + instance.current_step->to_string() +
                   ", which is no timer");
  }
  return {};
}

}  // namespace

std::expected<tessil_crypto::ContentHash, EngineError> template_hash(
    const corvane_contracts::WorkflowTemplate& workflow_template) {
  // The hash is taken over canonical JSON, so it depends on the template's content and not on how
  // its source was laid out; a canonicalisation failure is reported as internal.
  auto canonical = tessil_crypto::to_canonical_json(workflow_template);
  if (!canonical) return std::unexpected(EngineError::internal(canonical.error().message()));
  return tessil_crypto::blake3_hash(*canonical);
}

std::expected<SavedInstance, EngineError> saved_instance(const WorkflowDefinition& definition,
                                                         std::string ruleset_source,
                                                         WorkflowInstance instance) {
  auto hash = TRY(template_hash(definition.workflow_template()));
  std::optional<std::string> publisher;
  // publisher holds the hex fingerprint of the definition's publisher key and stays absent for a
  // definition without one.
  if (const auto& key = definition.publisher_key()) publisher = key->fingerprint().to_hex();
  return SavedInstance{definition.mode(), std::move(hash), std::move(publisher),
                       std::move(ruleset_source), std::move(instance)};
}

std::string to_file_text(const SavedInstance& saved) {
  std::string out;
  {
    json::ObjectWriter object(out);
    object.plain_text("mode", kLoadModeNames.json_name(saved.mode));
    object.plain_text("template_hash", saved.template_hash.text());
    if (saved.publisher) {
      object.text("publisher", *saved.publisher);
    } else {
      // A definition without a publisher key writes an explicit null rather than omitting the
      // member; read_saved_instance reads it through fields.nullable.
      object.null("publisher");
    }
    object.text("ruleset_source", saved.ruleset_source);
    corvane_contracts::append_json(saved.instance, object.member("instance"));
  }
  return json::indent(out);
}

json::Result<SavedInstance> read_saved_instance(json::Element element) {
  // The indices must follow the order of kKeys; the static_assert only catches a count mismatch
  // between the two lists.
  enum Field : std::size_t { kMode, kTemplateHash, kPublisher, kRulesetSource, kInstance, kCount };
  static constexpr auto kKeys = std::to_array<std::string_view>(
      {"mode", "template_hash", "publisher", "ruleset_source", "instance"});
  static_assert(kKeys.size() == kCount);
  const json::Fields fields = TRY(json::Fields::read(element, "SavedInstance", kKeys));
  const LoadMode mode = TRY(kLoadModeNames.read(TRY(fields.required(kMode))));
  auto hash = TRY(tessil_crypto::ContentHash::from_json(TRY(fields.required(kTemplateHash))));
  auto ruleset_source = TRY(json::read_string(TRY(fields.required(kRulesetSource))));
  auto instance = TRY(corvane_contracts::read_workflow_instance(TRY(fields.required(kInstance))));
  std::optional<std::string> publisher;
  // publisher is the only member that may be null; each required member must be present and read
  // without error.
  if (auto text = fields.nullable(kPublisher)) publisher = TRY(json::read_string(*text));
  return SavedInstance{mode, std::move(hash), std::move(publisher), std::move(ruleset_source),
                       std::move(instance)};
}

std::expected<void, EngineError> verify_instance(const WorkflowInstance& instance) {
  // Order matters: verify_current_step reads tasks.back() and approvals.back(), which is sound
  // only after verify_records tied the status to the last transition and verify_created matched
  // the counts.
  TRY(verify_chain(instance));
  TRY(verify_records(instance));
  TRY(verify_closings(instance));
  TRY(verify_waits(instance));
  return {};
}

std::expected<void, EngineError> verify_instance(const SavedInstance& saved,
                                                 const WorkflowDefinition& definition) {
  TRY(verify_instance(saved.instance));
  // A save made in production mode may only be reopened against a definition that has a publisher
  // key.
  if (saved.mode == LoadMode::Production && !definition.publisher_key()) {
    return std::unexpected(EngineError::bundle_rejected("production mode accepts only signed bundles"));
  }
  const corvane_contracts::WorkflowTemplate& t = definition.workflow_template();
  const tessil_crypto::ContentHash hash = TRY(template_hash(t));
  // A different hash means the definition's template content is not the one hashed when the
  // instance was saved.
  if (hash != saved.template_hash) {
    return std::unexpected(EngineError::definition_invalid(
        "the instance was started from template " + saved.template_hash.text().to_string() +
        ", not from this one (" + hash.text().to_string() + ")"));
  }
  const WorkflowInstance& instance = saved.instance;
  // The instance's own template id and version must also name this template, in addition to the
  // stored hash matching.
  if (instance.template_id != t.template_id || instance.template_version != t.version) {
    return invalid("it names template " + instance.template_id.to_string() + " v" +
                   std::to_string(instance.template_version) + ", but its template is " +
                   t.template_id.to_string() + " v" + std::to_string(t.version));
  }
  // verify_steps must come first, because verify_wait_steps dereferences step lookups that
  // verify_steps has proved succeed.
  TRY(verify_steps(instance, definition.graph()));
  return verify_wait_steps(instance, definition);
}

}  // namespace corvane_engine
