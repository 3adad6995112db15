// Instance file bytes through the reader and the checks the instance commands
// make before taking an instance on: no input may crash, hang or read out of
// bounds; a file that reads must read again identically from the text it
// writes, which writing again leaves unchanged; whether it verifies must
// not change by being written and read; and in a file that verifies, no
// operation decides a task or an approval other than the one the chain's
// last wait created.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "corvane_engine/engine.hpp"
#include "corvane_engine/ruleset_policy_client.hpp"
#include "corvane_engine/saved_instance.hpp"
#include "fuzz_support.hpp"
#include "json/document.hpp"

namespace {

using corvane_contracts::InstanceStatus;
using corvane_contracts::WorkflowInstance;

using fuzz::CountingIds;

// A template of one step, the one the instance stands at, of the kind its
// wait needs: an operation that accepts a record can then take the instance
// on to its end.
std::optional<corvane_engine::WorkflowDefinition> definition_for(const WorkflowInstance& instance,
                                                                  tessil_contracts::IdSource& ids) {
  if (!instance.current_step) return std::nullopt;
  corvane_contracts::StepKind kind = corvane_contracts::ManualTask{"task", std::nullopt};
  if (instance.status == InstanceStatus::WaitingForApproval) {
    kind = corvane_contracts::Approval{"board", 600};
  }
  corvane_contracts::WorkflowTemplate t{
      1, instance.template_id, instance.tenant_id, instance.workspace_id, "fuzz", "",
      instance.template_version, corvane_contracts::TemplateStatus::Published,
      {corvane_contracts::StepDefinition{*instance.current_step, "step", std::move(kind),
                                         corvane_contracts::RiskLevel::Low}},
      {}, instance.started_at, instance.started_at};
  auto client = corvane_engine::RulesetPolicyClient::builtin(instance.started_at, ids);
  if (!client) return std::nullopt;
  auto definition = corvane_engine::load_definition(
      std::move(t), corvane_engine::LoadMode::Development,
      std::make_unique<corvane_engine::RulesetPolicyClient>(std::move(*client)),
      instance.started_at);
  if (!definition) return std::nullopt;
  return std::move(*definition);
}

// The position, among the records of the kind `waiting` asks for, of the one
// the chain's last wait created, counting the waits of the chain.
std::optional<std::size_t> created_by_last_wait(const WorkflowInstance& instance,
                                                InstanceStatus waiting) {
  if (instance.status != waiting) return std::nullopt;
  std::size_t waits = 0;
  for (const auto& record : instance.transitions) waits += record.to == waiting;
  return waits - 1;
}

void check_decided_records(const WorkflowInstance& instance, const std::string& written) {
  CountingIds ids;
  const auto definition = definition_for(instance, ids);
  if (!definition) return;
  const auto task = created_by_last_wait(instance, InstanceStatus::WaitingForTask);
  for (std::size_t i = 0; i < instance.tasks.size(); ++i) {
    const auto& record = instance.tasks[i];
    const auto done = corvane_engine::complete_task(*definition, instance, record.task_id, "fuzz",
                                                    record.created_at, ids);
    fuzz::require(!done || task == i, "only the task the last wait created is completed", written);
  }
  const auto approval = created_by_last_wait(instance, InstanceStatus::WaitingForApproval);
  for (std::size_t i = 0; i < instance.approvals.size(); ++i) {
    const auto& record = instance.approvals[i];
    const auto decided =
        corvane_engine::decide_approval(*definition, instance, record.approval_id,
                                        corvane_engine::Verdict::Approve, "fuzz",
                                        record.created_at, ids);
    fuzz::require(!decided || approval == i,
                  "only the approval the last wait created is decided", written);
  }
}

json::Result<corvane_engine::SavedInstance> read(std::string text) {
  auto document = json::Document::parse(std::move(text));
  if (!document) return std::unexpected(std::move(document).error());
  return corvane_engine::read_saved_instance(document->root());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto saved = read(fuzz::text_of(data, size));
  if (!saved) {
    (void)saved.error().message();
    return 0;
  }
  const std::string written = corvane_engine::to_file_text(*saved);
  auto reread = read(written);
  if (!reread) fuzz::fail("a written instance file reads", reread.error().message() + "\n" + written);
  fuzz::require(*reread == *saved, "an instance file read back holds the same instance", written);
  fuzz::require(corvane_engine::to_file_text(*reread) == written,
                "writing an instance file is a fixed point", written);

  const auto verified = corvane_engine::verify_instance(saved->instance);
  if (!verified) (void)verified.error().message();
  fuzz::require(corvane_engine::verify_instance(reread->instance).has_value() ==
                    verified.has_value(),
                "writing an instance file does not change whether it verifies", written);
  if (verified) check_decided_records(saved->instance, written);
  return 0;
}
