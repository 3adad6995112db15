#include "instance_file.hpp"

#include <utility>

#include "error_text.hpp"
#include "files.hpp"
#include "json/record.hpp"

namespace corvanectl {

std::expected<void, std::string> write_instance_file(const std::string& path,
                                                     const corvane_engine::SavedInstance& saved) {
  auto written = write_file(path, corvane_engine::to_file_text(saved), FileMode::Secret);
  if (!written) return error_text(written.error());
  return {};
}

std::expected<corvane_engine::SavedInstance, std::string> read_instance_file(
    const std::string& path, InstanceUse use) {
  auto bytes = use == InstanceUse::Change ? read_regular_file(path, kDocumentLimit)
                                          : read_file(path, kDocumentLimit);
  if (!bytes) return error_text(bytes.error());
  auto saved = json::read_document(std::move(*bytes), corvane_engine::read_saved_instance);
  if (!saved) return std::unexpected("instance parse: " + saved.error().message());
  return std::move(*saved);
}

}  // namespace corvanectl
