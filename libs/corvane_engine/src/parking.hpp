#pragma once
// What a wait records, stated once for the engine that creates the records
// and for the check of a saved instance that compares a file with them.
//
// Every wait for a task or an approval creates exactly one record of its
// kind right before its parking transition, and a timer creates none; so
// the chain says, by order, which record each wait created: the k-th
// transition into waiting_for_task created the k-th task, and likewise for
// approvals.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "corvane_contracts/instance.hpp"
#include "corvane_engine/engine.hpp"
#include "tessil_contracts/timestamp.hpp"

namespace corvane_engine {

// How long a high-risk gate or a policy approval stays open.
inline constexpr std::int64_t kGateApprovalSeconds = 86400;

// What parked an instance waiting for an approval at `step`: a policy check
// that asked for approval leaves its decision on the parking transition; an
// approval step waits for itself; any other step stands behind its high-risk
// gate.
inline Park approval_park(const corvane_contracts::TransitionRecord& parking,
                          const corvane_contracts::StepDefinition& step) {
  if (parking.policy_decision) return Park::PolicyApproval;
  if (std::holds_alternative<corvane_contracts::Approval>(step.kind)) return Park::Approval;
  return Park::HighRiskGate;
}

// Whether entering `step` can wait the way `park` names.
inline bool parks_at(Park park, const corvane_contracts::StepDefinition& step) {
  const auto& kind = step.kind;
  switch (park) {
    case Park::HighRiskGate:
      return step.risk == corvane_contracts::RiskLevel::High &&
             !std::holds_alternative<corvane_contracts::Approval>(kind);
    case Park::Approval:
      return std::holds_alternative<corvane_contracts::Approval>(kind);
    case Park::PolicyApproval:
      return std::holds_alternative<corvane_contracts::PolicyCheck>(kind);
    case Park::ManualTask:
      return std::holds_alternative<corvane_contracts::ManualTask>(kind);
    case Park::Timer:
      return std::holds_alternative<corvane_contracts::Timer>(kind);
  }
  return false;
}

// The type and the expiry of the approval a wait at `step` creates at
// `parked_at`. REQUIRES: parks_at(park, step) for an approval's park.
struct ApprovalTerms {
  std::string approval_type;
  tessil_contracts::Timestamp expires_at;
};

inline ApprovalTerms approval_terms(Park park, const corvane_contracts::StepDefinition& step,
                                    tessil_contracts::Timestamp parked_at) {
  if (const auto* approval = std::get_if<corvane_contracts::Approval>(&step.kind);
      approval && park == Park::Approval) {
    return {approval->approval_type, parked_at.saturating_add_seconds(approval->expires_in_seconds)};
  }
  const auto gate_expiry = parked_at.saturating_add_seconds(kGateApprovalSeconds);
  if (const auto* check = std::get_if<corvane_contracts::PolicyCheck>(&step.kind);
      check && park == Park::PolicyApproval) {
    return {"policy: " + check->action, gate_expiry};
  }
  return {"high-risk gate: " + step.name, gate_expiry};
}

// How many waits for `waiting` the chain began: the number of records of
// that kind its waits created.
inline std::size_t waits_for(const corvane_contracts::WorkflowInstance& instance,
                             corvane_contracts::InstanceStatus waiting) {
  std::size_t count = 0;
  for (const auto& record : instance.transitions) count += record.to == waiting;
  return count;
}

}  // namespace corvane_engine
