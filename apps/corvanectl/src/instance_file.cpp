/*
 * Writes and reads the instance file for the command layer. write_instance_file turns a saved
 * instance into file text and writes it in secret mode. read_instance_file, when the file is to be
 * changed, first runs check_replaceable and accepts only a regular file, then parses the bytes
 * into a saved instance. Every failure comes back as a text error.
 */
#include "instance_file.hpp"

#include <sys/stat.h>

#include <utility>

#include "error_text.hpp"
#include "files.hpp"
#include "json/quoted.hpp"
#include "json/record.hpp"

namespace corvanectl {

std::expected<void, std::string> write_instance_file(const std::string& path,
                                                     const corvane_engine::SavedInstance& saved) {
  auto written = write_file(path, corvane_engine::to_file_text(saved), FileMode::Secret);
  if (!written) return error_text(written.error());
  return {};
}

std::expected<void, std::string> check_replaceable(const std::string& path,
                                                  ReadOnlyFile read_only) {
  struct stat info {};
  // A path that cannot be stat'ed or is not a regular file is not refused here, so a missing file
  // passes; the read that follows reports such a path.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  if (info.st_nlink > 1) {
    return std::unexpected(json::escape_for_display(path) + ": the instance file has " +
                           std::to_string(info.st_nlink) +
                           " hard links; a change would leave the other names behind, so it "
                           "needs exactly one");
  }
  if (read_only == ReadOnlyFile::Refuse && (info.st_mode & S_IWUSR) == 0) {
    return std::unexpected(json::escape_for_display(path) +
                           ": the instance file is read-only (its owner may not write it)");
  }
  return {};
}

std::expected<corvane_engine::SavedInstance, std::string> read_instance_file(
    const std::string& path, InstanceUse use) {
  if (use == InstanceUse::Change) {
    if (auto replaceable = check_replaceable(path, ReadOnlyFile::Refuse); !replaceable) {
      return std::unexpected(std::move(replaceable).error());
    }
  }
  // A change reads through read_regular_file, so a pipe or device that check_replaceable let
  // through is turned away before anything is written back.
  auto bytes = use == InstanceUse::Change ? read_regular_file(path, kDocumentLimit)
                                          : read_file(path, kDocumentLimit);
  if (!bytes) return error_text(bytes.error());
  auto saved = json::read_document(std::move(*bytes), corvane_engine::read_saved_instance);
  if (!saved) return std::unexpected("instance parse: " + saved.error().message());
  return std::move(*saved);
}

}  // namespace corvanectl
