#pragma once
// The path a run would take, as `simulate --fact …` shows it: every step in
// the order a run enters it, the branch choices and policy decisions on the
// way, and the places a run would wait, each marked and passed as if the wait
// had ended well.

#include <string>

#include "corvane_contracts/instance.hpp"
#include "corvane_contracts/workflow_template.hpp"
#include "corvane_engine/engine.hpp"
#include "json/value.hpp"

namespace corvanectl {

// The listing after the policy line: "facts: …", "path:", one numbered line
// per step, and the line that sums it up. Texts from the template and the
// facts are escaped for display; a fact's name or value that is empty, starts
// with a quote or holds ", " or "=" is shown in quoted form, so the facts line
// reads back into the facts. No final line break.
// REQUIRES: `run` was predicted for `workflow_template` with `facts`.
[[nodiscard]] std::string path_report(const corvane_contracts::WorkflowTemplate& workflow_template,
                                      const corvane_contracts::Facts& facts,
                                      const corvane_engine::PredictedRun& run);

// The same as JSON: {"facts", "path": [{"step_id", "name", "kind", "parks",
// "policy" (policy checks: {"effect", "decision": record or null}), "edge"
// (where the run leaves: {"to", "when": text or null})}…], "end", "steps",
// "would_queue_actions", "parks"}. `policy` is put first.
[[nodiscard]] json::Value path_report_json(
    json::Value policy, const corvane_contracts::WorkflowTemplate& workflow_template,
    const corvane_contracts::Facts& facts, const corvane_engine::PredictedRun& run);

}  // namespace corvanectl
