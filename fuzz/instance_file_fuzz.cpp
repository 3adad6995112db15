// Instance file bytes through the reader and the checks the instance commands
// make before taking an instance on: no input may crash, hang or read out of
// bounds; a file that reads must read again identically from the text it
// writes, which writing again leaves unchanged; and whether it verifies must
// not change by being written and read.

#include <cstdint>
#include <string>

#include "corvane_engine/saved_instance.hpp"
#include "fuzz_support.hpp"
#include "json/document.hpp"

namespace {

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
  return 0;
}
