#pragma once
// EngineError: the one error type of validation, simulation, definition loading
// and the engine.

#include <string>
#include <string_view>

#include "corvane_contracts/ids.hpp"
#include "corvane_contracts/instance_status.hpp"

namespace corvane_engine {

enum class EngineErrorKind {
  DefinitionInvalid,
  BundleRejected,
  InvalidTransition,
  UnknownTask,
  UnknownApproval,
  ApprovalExpired,
  ApprovalAlreadyDecided,
  PolicyDenied,
  InstanceTerminal,
  Internal,
  // Raised by the operations on saved instances, which the kinds above do not
  // cover: a task already done, a timer asked to fire early, a saved instance
  // that does not hold together.
  TaskNotOpen,
  TimerNotDue,
  InstanceInvalid,
};

class EngineError {
 public:
  static EngineError definition_invalid(std::string text);
  static EngineError bundle_rejected(std::string text);
  static EngineError invalid_transition(corvane_contracts::InstanceStatus from,
                                        corvane_contracts::InstanceStatus to);
  static EngineError unknown_task(const corvane_contracts::TaskId& id);
  static EngineError unknown_approval(const corvane_contracts::ApprovalId& id);
  static EngineError approval_expired(const corvane_contracts::ApprovalId& id);
  static EngineError approval_already_decided(const corvane_contracts::ApprovalId& id);
  static EngineError policy_denied(std::string text);
  static EngineError instance_terminal(corvane_contracts::InstanceStatus status);
  static EngineError internal(std::string text);
  static EngineError task_not_open(const corvane_contracts::TaskId& id,
                                   std::string_view status);
  static EngineError timer_not_due(std::string_view due_at);
  static EngineError instance_invalid(std::string text);

  EngineErrorKind kind() const { return kind_; }
  // The fixed display text; statuses by their debug names, ids as lower-case
  // hyphenated UUIDs.
  std::string message() const;

 private:
  EngineError(EngineErrorKind kind, std::string first, std::string second = {})
      : kind_(kind), first_(std::move(first)), second_(std::move(second)) {}

  EngineErrorKind kind_;
  std::string first_;
  std::string second_;
};

}  // namespace corvane_engine
