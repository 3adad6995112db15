#pragma once
// Whole-file reads and writes for the commands.
//
// Writes never leave a half-written file behind: the bytes go to a temporary
// file in the target's directory, which is flushed to disk and then renamed
// over the target, so a crash or a full disk leaves either the old file or the
// new one. Only a device or a pipe, which cannot be replaced, is written to
// directly.

#include <expected>
#include <string>
#include <string_view>

namespace corvanectl {

// A failed file operation: the path as given and the system's error number.
//
// Which text a command shows is part of its output and stays fixed: a file
// error names its path, "{path}: {system error text}" (message(), passed on
// with error_text like any other error), everywhere except in the bundle
// commands, where the text is the system's alone (system_text()): keygen and
// sign writing their output file, and verify reading its bundle.
class FileError {
 public:
  FileError(std::string path, int code) : path_(std::move(path)), code_(code) {}
  // The system's error text alone ("No such file or directory").
  std::string system_text() const;
  // "{path}: {system error text}".
  std::string message() const { return path_ + ": " + system_text(); }

 private:
  std::string path_;
  int code_;
};

[[nodiscard]] std::expected<std::string, FileError> read_file(const std::string& path);

enum class FileMode {
  // A new file gets the process's default permissions; a replaced file keeps
  // the permission bits it had.
  Keep,
  // Owner read and write only (0600), from the moment the file exists. For
  // files holding key material, which must never be readable by others, not
  // even briefly.
  Secret,
};

// Creates `path` or replaces it whole with `bytes`. A symbolic link is
// followed, so the file it names is replaced and the link stays. A path that
// names a device or a pipe is written to in place, its permissions untouched;
// a directory fails with "Is a directory".
[[nodiscard]] std::expected<void, FileError> write_file(const std::string& path,
                                                       std::string_view bytes, FileMode mode);

// A path as text that can stand in a JSON string: each sequence of bytes that
// is not UTF-8 (a path is any bytes) shows as U+FFFD, the rest as it is.
std::string display_path(std::string_view path);

}  // namespace corvanectl
