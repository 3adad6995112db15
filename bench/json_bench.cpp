// The JSON reader and the canonical writer in MB/s on the bytes of one template
// file, next to a plain copy of the same bytes: the copy is the ceiling no
// pass over the text can beat, so each figure reads as a fraction of it.
// Usage: json_bench TEMPLATE [benchmark flags]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "corvane_contracts/workflow_template.hpp"
#include "json/document.hpp"
#include "tessil_crypto/canonical.hpp"
#include "tessil_crypto/hash.hpp"

namespace {

std::string& input() {
  static std::string text;
  return text;
}

void BM_Memcpy(benchmark::State& state) {
  const std::string& text = input();
  std::string copy(text.size(), '\0');
  for (auto _ : state) {
    std::memcpy(copy.data(), text.data(), text.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

// The parse takes its text by value; the copy handed to it is made outside the
// timed part.
void BM_DocumentParse(benchmark::State& state) {
  const std::string& text = input();
  for (auto _ : state) {
    state.PauseTiming();
    std::string copy = text;
    state.ResumeTiming();
    auto document = json::Document::parse(std::move(copy));
    if (!document) state.SkipWithError("the input does not parse");
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DocumentParse)->Unit(benchmark::kMillisecond);

// Bytes processed are the canonical bytes written.
void BM_CanonicalWrite(benchmark::State& state) {
  auto document = json::Document::parse(input());
  if (!document) {
    state.SkipWithError("the input does not parse");
    return;
  }
  auto workflow_template = corvane_contracts::read_workflow_template(document->root());
  if (!workflow_template) {
    state.SkipWithError("the input is not a template");
    return;
  }
  std::size_t written = 0;
  for (auto _ : state) {
    auto canonical = tessil_crypto::to_canonical_json(*workflow_template);
    if (!canonical) state.SkipWithError("the template has no canonical form");
    written += canonical->size();
    benchmark::DoNotOptimize(canonical);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(written));
}
BENCHMARK(BM_CanonicalWrite)->Unit(benchmark::kMillisecond);

// BLAKE3 over a transition record's size (one chunk: single-block
// compressions) and over a whole template (many chunks: the wide paths).
void BM_Blake3(benchmark::State& state) {
  const std::string& text = input();
  const auto size = std::min(static_cast<std::size_t>(state.range(0)), text.size());
  const std::string_view bytes(text.data(), size);
  for (auto _ : state) benchmark::DoNotOptimize(tessil_crypto::blake3_hash(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_Blake3)->Arg(830)->Arg(1 << 30);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: json_bench TEMPLATE [benchmark flags]\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  input().assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (!file && !file.eof()) {
    std::fprintf(stderr, "json_bench: cannot read %s\n", argv[1]);
    return 2;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
