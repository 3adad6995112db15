/*
 * Builds one EngineError through each named constructor and checks both the kind it reports and
 * the exact text message() renders. Together the cases fix the message format of every kind listed
 * here.
 */
#include "corvane_engine/engine_error.hpp"

#include <gtest/gtest.h>

namespace corvane_engine {
namespace {

using corvane_contracts::InstanceStatus;

TEST(EngineErrorTest, DisplaysEachKind) {
  // The id is parsed from uppercase hex but expected in lowercase in every message that embeds it,
  // so these cases also fix how ids are rendered.
  const auto id = tessil_contracts::Uuid::parse("A1B2C3D4-0000-4000-8000-00000000000F").value();
  // Each row pairs a constructor call with its kind and full message. Statuses appear by their
  // enum names, and string arguments such as the timer instant or the task state appear verbatim
  // inside the kind's wording.
  const struct {
    EngineError error;
    EngineErrorKind kind;
    const char* text;
  } cases[] = {
      {EngineError::definition_invalid("no steps"), EngineErrorKind::DefinitionInvalid,
       "definition invalid: no steps"},
      {EngineError::bundle_rejected("x"), EngineErrorKind::BundleRejected, "bundle rejected: x"},
      {EngineError::invalid_transition(InstanceStatus::Completed, InstanceStatus::Running),
       EngineErrorKind::InvalidTransition, "invalid transition Completed -> Running"},
      {EngineError::unknown_task(corvane_contracts::TaskId::from_uuid(id)),
       EngineErrorKind::UnknownTask, "unknown task a1b2c3d4-0000-4000-8000-00000000000f"},
      {EngineError::unknown_approval(corvane_contracts::ApprovalId::from_uuid(id)),
       EngineErrorKind::UnknownApproval, "unknown approval a1b2c3d4-0000-4000-8000-00000000000f"},
      {EngineError::approval_expired(corvane_contracts::ApprovalId::from_uuid(id)),
       EngineErrorKind::ApprovalExpired,
       "approval a1b2c3d4-0000-4000-8000-00000000000f expired and cannot be used"},
      {EngineError::approval_already_decided(corvane_contracts::ApprovalId::from_uuid(id)),
       EngineErrorKind::ApprovalAlreadyDecided,
       "approval a1b2c3d4-0000-4000-8000-00000000000f already decided"},
      {EngineError::policy_denied("no"), EngineErrorKind::PolicyDenied, "policy denied: no"},
      {EngineError::instance_terminal(InstanceStatus::WaitingForApproval),
       EngineErrorKind::InstanceTerminal, "instance is terminal (WaitingForApproval)"},
      {EngineError::internal("no start step"), EngineErrorKind::Internal,
       "internal: no start step"},
      {EngineError::task_not_open(corvane_contracts::TaskId::from_uuid(id), "completed"),
       EngineErrorKind::TaskNotOpen,
       "task a1b2c3d4-0000-4000-8000-00000000000f is completed, not open"},
      {EngineError::timer_not_due("2026-01-01T00:00:00Z"), EngineErrorKind::TimerNotDue,
       "timer not due until 2026-01-01T00:00:00Z"},
      {EngineError::instance_invalid("transition 3 does not match its hash"),
       EngineErrorKind::InstanceInvalid,
       "instance does not verify: transition 3 does not match its hash"},
  };
  for (const auto& c : cases) {
    // Each case is traced by its expected text, so a mismatched kind names the message it belongs
    // to.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.error.kind(), c.kind);
    // The message is compared whole, so prefixes, punctuation such as the arrow between statuses,
    // and word order are all fixed by these cases.
    EXPECT_EQ(c.error.message(), c.text);
  }
}

}  // namespace
}  // namespace corvane_engine
