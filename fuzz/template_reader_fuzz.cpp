// Template bytes through the reader, the record reader, validation and back
// through the writer: no input may crash, hang or read out of bounds, and a
// template that reads must read again identically from its own output.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "corvane_contracts/workflow_template.hpp"
#include "corvane_engine/validate.hpp"
#include "json/document.hpp"
#include "json/writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto document = json::Document::parse(std::string(reinterpret_cast<const char*>(data), size));
  if (!document) return 0;
  auto workflow_template = corvane_contracts::read_workflow_template(document->root());
  if (!workflow_template) return 0;
  (void)corvane_engine::validate(*workflow_template);

  const std::string written = json::write_pretty(corvane_contracts::to_json(*workflow_template));
  auto again = json::Document::parse(written);
  if (!again) std::abort();
  auto reread = corvane_contracts::read_workflow_template(again->root());
  if (!reread || !(*reread == *workflow_template)) std::abort();
  return 0;
}
