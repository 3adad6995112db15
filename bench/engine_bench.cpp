// The engine on chains of allowed policy checks: each step costs one decision
// (with the canonical encoding and BLAKE3 hash of its input) and one
// hash-chained transition record; the chain is then verified. Transitions per
// second should stay flat as the chain grows.

#include <benchmark/benchmark.h>

#include <memory>

#include "corvane_contracts/transition.hpp"
#include "corvane_engine/definition.hpp"
#include "corvane_engine/engine.hpp"
#include "corvane_engine/ruleset_policy_client.hpp"
#include "test_support/template_reader.hpp"
#include "tessil_crypto/random_ids.hpp"

namespace {

void BM_RunAllowedPolicyChain(benchmark::State& state) {
  const auto steps = static_cast<std::size_t>(state.range(0));
  const auto now = tessil_contracts::Timestamp::from_unix(1772600767, 0);
  auto ids = tessil_crypto::RandomIdSource::create().value();
  auto client = corvane_engine::RulesetPolicyClient::builtin(now, ids);
  auto definition = corvane_engine::load_definition(
      test_support::chain_template(steps, corvane_contracts::PolicyCheck{"flow.start-high-risk"}),
      corvane_engine::LoadMode::Development,
      std::make_unique<corvane_engine::RulesetPolicyClient>(std::move(*client)), now);
  std::size_t transitions = 0;
  for (auto _ : state) {
    auto instance = corvane_engine::start_instance(*definition, "bench",
                                                   {{"change_window", "open"}}, now, ids);
    if (!corvane_contracts::verify_transition_chain(instance->transitions)) {
      state.SkipWithError("chain did not verify");
    }
    transitions += instance->transitions.size();
  }
  state.counters["transitions_per_second"] =
      benchmark::Counter(static_cast<double>(transitions), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RunAllowedPolicyChain)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond);

// A chain of adapter actions queues one action per step and records no
// transition until the end: the cost of walking and recording alone.
void BM_RunAdapterChain(benchmark::State& state) {
  const auto steps = static_cast<std::size_t>(state.range(0));
  const auto now = tessil_contracts::Timestamp::from_unix(1772600767, 0);
  auto ids = tessil_crypto::RandomIdSource::create().value();
  auto client = corvane_engine::RulesetPolicyClient::builtin(now, ids);
  auto definition = corvane_engine::load_definition(
      test_support::chain_template(
          steps,
          corvane_contracts::AdapterActionStep{corvane_contracts::WebhookNotification{"ops"}}),
      corvane_engine::LoadMode::Development,
      std::make_unique<corvane_engine::RulesetPolicyClient>(std::move(*client)), now);
  for (auto _ : state) {
    auto instance = corvane_engine::start_instance(*definition, "bench", {}, now, ids);
    benchmark::DoNotOptimize(instance->actions.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RunAdapterChain)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);

}  // namespace
