/*
 * Builds engine errors through one named factory per kind and turns them back into a message on
 * demand. Each error stores only a kind and one or two strings. Factories that take ids or
 * statuses convert them to text when the error is built. message() then picks a wording by kind
 * and splices first_ into it, and second_ as well for the two-part kinds.
 */
#include "corvane_engine/engine_error.hpp"

namespace corvane_engine {
namespace {

// Statuses in these messages use the debug spelling from kInstanceStatusNames.
std::string debug_name(corvane_contracts::InstanceStatus status) {
  return std::string(corvane_contracts::kInstanceStatusNames.debug_name(status));
}

}  // namespace

// The text kinds take the caller's string by move and keep it whole in first_.
EngineError EngineError::definition_invalid(std::string text) {
  return EngineError(EngineErrorKind::DefinitionInvalid, std::move(text));
}
EngineError EngineError::bundle_rejected(std::string text) {
  return EngineError(EngineErrorKind::BundleRejected, std::move(text));
}
EngineError EngineError::invalid_transition(corvane_contracts::InstanceStatus from,
                                            corvane_contracts::InstanceStatus to) {
  // from goes to first_ and to goes to second_, and message() joins them with an arrow, e.g.
  // "invalid transition A -> B".
  return EngineError(EngineErrorKind::InvalidTransition, debug_name(from), debug_name(to));
}
EngineError EngineError::unknown_task(const corvane_contracts::TaskId& id) {
  return EngineError(EngineErrorKind::UnknownTask, id.to_string());
}
EngineError EngineError::unknown_approval(const corvane_contracts::ApprovalId& id) {
  return EngineError(EngineErrorKind::UnknownApproval, id.to_string());
}
EngineError EngineError::approval_expired(const corvane_contracts::ApprovalId& id) {
  return EngineError(EngineErrorKind::ApprovalExpired, id.to_string());
}
EngineError EngineError::approval_already_decided(const corvane_contracts::ApprovalId& id) {
  return EngineError(EngineErrorKind::ApprovalAlreadyDecided, id.to_string());
}
EngineError EngineError::policy_denied(std::string text) {
  return EngineError(EngineErrorKind::PolicyDenied, std::move(text));
}
EngineError EngineError::instance_terminal(corvane_contracts::InstanceStatus status) {
  return EngineError(EngineErrorKind::InstanceTerminal, debug_name(status));
}
EngineError EngineError::internal(std::string text) {
  return EngineError(EngineErrorKind::Internal, std::move(text));
}

// The status arrives already as text and is kept as given in second_, so message() reads "task
// <id> is <status>, not open" with whatever spelling the caller passed.
EngineError EngineError::task_not_open(const corvane_contracts::TaskId& id,
                                       std::string_view status) {
  return EngineError(EngineErrorKind::TaskNotOpen, id.to_string(), std::string(status));
}
EngineError EngineError::timer_not_due(std::string_view due_at) {
  return EngineError(EngineErrorKind::TimerNotDue, std::string(due_at));
}
EngineError EngineError::instance_invalid(std::string text) {
  return EngineError(EngineErrorKind::InstanceInvalid, std::move(text));
}

// Every enumerator has a case that returns, so the empty string after the switch is reached only
// for a kind_ value outside the enumeration.
std::string EngineError::message() const {
  switch (kind_) {
    case EngineErrorKind::DefinitionInvalid:
      return "definition invalid: " + first_;
    case EngineErrorKind::BundleRejected:
      return "bundle rejected: " + first_;
    case EngineErrorKind::InvalidTransition:
      return "invalid transition " + first_ + " -> " + second_;
    case EngineErrorKind::UnknownTask:
      return "unknown task " + first_;
    case EngineErrorKind::UnknownApproval:
      return "unknown approval " + first_;
    case EngineErrorKind::ApprovalExpired:
      return "approval " + first_ + " expired and cannot be used";
    case EngineErrorKind::ApprovalAlreadyDecided:
      return "approval " + first_ + " already decided";
    case EngineErrorKind::PolicyDenied:
      return "policy denied: " + first_;
    case EngineErrorKind::InstanceTerminal:
      return "instance is terminal (" + first_ + ")";
    case EngineErrorKind::Internal:
      return "internal: " + first_;
    case EngineErrorKind::TaskNotOpen:
      return "task " + first_ + " is " + second_ + ", not open";
    case EngineErrorKind::TimerNotDue:
      return "timer not due until " + first_;
    case EngineErrorKind::InstanceInvalid:
      return "instance does not verify: " + first_;
  }
  return {};
}

}  // namespace corvane_engine
