#include "corvane_contracts/instance.hpp"

#include <gtest/gtest.h>

#include "json/writer.hpp"

namespace corvane_contracts {
namespace {

using tessil_contracts::Timestamp;
using tessil_contracts::Uuid;

template <typename Id>
Id id(std::uint8_t n) {
  return Id::from_uuid(Uuid::from_bytes({0, 0, 0, 0, 0, 0, 0x40, 0, 0x80, 0, 0, 0, 0, 0, 0, n}));
}

const Timestamp kAt = Timestamp::from_unix(1772600767, 0);

template <typename Record>
std::string written(const Record& record) {
  std::string out;
  append_json(record, out);
  return out;
}

WorkflowInstance instance() {
  return WorkflowInstance{1,
                          id<InstanceId>(1),
                          id<tessil_contracts::TenantId>(2),
                          id<tessil_contracts::WorkspaceId>(3),
                          id<TemplateId>(4),
                          9,
                          "nightly",
                          InstanceStatus::WaitingForApproval,
                          id<StepId>(5),
                          {{"b", "2"}, {"a", "1"}},
                          {},
                          {},
                          {},
                          {},
                          kAt,
                          std::nullopt};
}

TEST(InstanceTest, WritesEveryFieldWithNullsAndFactsInKeyOrder) {
  WorkflowInstance i = instance();
  i.facts = {};
  EXPECT_EQ(written(i),
            R"({"contract_version":1,"instance_id":"00000000-0000-4000-8000-000000000001",)"
            R"("tenant_id":"00000000-0000-4000-8000-000000000002",)"
            R"("workspace_id":"00000000-0000-4000-8000-000000000003",)"
            R"("template_id":"00000000-0000-4000-8000-000000000004","template_version":9,)"
            R"("title":"nightly","status":"waiting_for_approval",)"
            R"("current_step":"00000000-0000-4000-8000-000000000005","facts":{},"tasks":[],)"
            R"("approvals":[],"actions":[],"transitions":[],"started_at":"2026-03-04T05:06:07Z",)"
            R"("ended_at":null})");

  i = instance();
  i.current_step.reset();
  i.status = InstanceStatus::Completed;
  i.ended_at = kAt;
  const std::string text = written(i);
  EXPECT_NE(text.find(R"("current_step":null,"facts":{"a":"1","b":"2"})"), std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("ended_at":"2026-03-04T05:06:07Z"})"), std::string::npos) << text;
}

TEST(InstanceTest, WritesRecordsWithByteStringsAndEnumerationNames) {
  const TaskRecord task{id<TaskId>(6), id<InstanceId>(1), id<StepId>(5), "Check",
                        std::vector<std::uint8_t>{1, 2, 255}, TaskStatus::Open, kAt, std::nullopt};
  EXPECT_EQ(written(task),
            R"({"task_id":"00000000-0000-4000-8000-000000000006",)"
            R"("instance_id":"00000000-0000-4000-8000-000000000001",)"
            R"("step_id":"00000000-0000-4000-8000-000000000005","title":"Check",)"
            R"("description_encrypted":[1,2,255],"status":"open",)"
            R"("created_at":"2026-03-04T05:06:07Z","completed_at":null})");

  const ApprovalRecord approval{id<ApprovalId>(7),   id<InstanceId>(1), id<StepId>(5),
                                "policy: update.rollout", ApprovalDecision::NeedsChanges,
                                std::nullopt,        kAt.saturating_add_seconds(86400), kAt,
                                std::nullopt};
  EXPECT_EQ(written(approval),
            R"({"approval_id":"00000000-0000-4000-8000-000000000007",)"
            R"("instance_id":"00000000-0000-4000-8000-000000000001",)"
            R"("step_id":"00000000-0000-4000-8000-000000000005",)"
            R"("approval_type":"policy: update.rollout","decision":"needs_changes",)"
            R"("reason_encrypted":null,"expires_at":"2026-03-05T05:06:07Z",)"
            R"("created_at":"2026-03-04T05:06:07Z","decided_at":null})");

  const AdapterAction action{id<ActionId>(8), id<InstanceId>(1), id<StepId>(5),
                             WebhookNotification{"ops"}, ActionStatus::Queued, kAt};
  EXPECT_EQ(written(action),
            R"({"action_id":"00000000-0000-4000-8000-000000000008",)"
            R"("instance_id":"00000000-0000-4000-8000-000000000001",)"
            R"("step_id":"00000000-0000-4000-8000-000000000005",)"
            R"("action":{"adapter":"webhook_notification","endpoint_name":"ops"},)"
            R"("status":"queued","queued_at":"2026-03-04T05:06:07Z"})");
}

}  // namespace
}  // namespace corvane_contracts
