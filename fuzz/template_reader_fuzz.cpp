// Template bytes through the reader, validation and the simulation walk: no
// input may crash, hang or read out of bounds, and a template that reads must
// read again identically from its own output.

#include <cstdint>

#include "corvane_contracts/workflow_template.hpp"
#include "corvane_engine/simulation.hpp"
#include "corvane_engine/validate.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto workflow_template = fuzz::check_round_trip(
      fuzz::text_of(data, size), corvane_contracts::read_workflow_template,
      [](const corvane_contracts::WorkflowTemplate& t) { return corvane_contracts::to_json(t); });
  if (!workflow_template) return 0;
  if (auto valid = corvane_engine::validate(*workflow_template); !valid) {
    (void)valid.error().message();
    return 0;
  }
  (void)corvane_engine::simulate(*workflow_template);
  return 0;
}
