// Reading and validating chain templates of growing size, in memory: the
// per-step cost should stay flat as the template grows.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "corvane_contracts/workflow_template.hpp"
#include "corvane_engine/validate.hpp"
#include "json/document.hpp"

namespace {

std::string step_id(long i) {
  char text[40];
  std::snprintf(text, sizeof text, "%08lx-0000-4000-8000-%012lx", (i * 2654435761L) & 0xffffffffL, i);
  return text;
}

std::string chain(long steps) {
  std::string out =
      R"({"contract_version":1,"template_id":"6f0c1e52-8d0a-4b4e-9a55-0d3a1f1f0001",)"
      R"("tenant_id":"6f0c1e52-8d0a-4b4e-9a55-0d3a1f1f0002",)"
      R"("workspace_id":"6f0c1e52-8d0a-4b4e-9a55-0d3a1f1f0003","name":"bench",)"
      R"("description":"bench","version":1,"status":"published","steps":[)";
  for (long i = 0; i < steps; ++i) {
    out += (i ? ",\n" : "") + std::string(R"({"step_id":")") + step_id(i) +
           R"(","name":"step","kind":{"kind":"timer","duration_seconds":60},"risk":"low"})";
  }
  out += R"(],"edges":[)";
  for (long i = 0; i + 1 < steps; ++i) {
    out += (i ? ",\n" : "") + std::string(R"({"from":")") + step_id(i) + R"(","to":")" +
           step_id(i + 1) + R"("})";
  }
  return out + R"(],"created_at":"2026-01-01T00:00:00Z","updated_at":"2026-01-01T00:00:00Z"})";
}

void BM_ReadAndValidateChain(benchmark::State& state) {
  const std::string text = chain(state.range(0));
  for (auto _ : state) {
    auto document = json::Document::parse(text);
    auto workflow_template = corvane_contracts::read_workflow_template(document->root());
    benchmark::DoNotOptimize(corvane_engine::validate(*workflow_template));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadAndValidateChain)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

}  // namespace
