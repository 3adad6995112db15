#pragma once
// Whole-file reads and writes for the commands.
//
// Writes never leave a half-written file behind: the bytes go to a temporary
// file in the target's directory, which is flushed to disk and then renamed
// over the target, so a crash or a full disk leaves either the old file or the
// new one. Only a device or a pipe, which cannot be replaced, is written to
// directly.

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvanectl {

// How much a file of each kind may hold; a longer one is refused before more
// than one byte past the limit is read, so an endless input (/dev/zero, a
// pipe) ends in an error rather than in exhausted memory.
inline constexpr std::size_t kKiB = 1024;
inline constexpr std::size_t kMiB = 1024 * kKiB;
inline constexpr std::size_t kGiB = 1024 * kMiB;
// A seed file: 64 hex digits and some white space.
inline constexpr std::size_t kSeedFileLimit = 4 * kKiB;
// A sealed signing key or a trust store.
inline constexpr std::size_t kKeyFileLimit = 4 * kMiB;
// Templates, bundles and rulesets: room for a template of a million steps.
inline constexpr std::size_t kDocumentLimit = 1 * kGiB;

// A failed file operation.
//
// Which text a command shows is part of its output and stays fixed: a file
// error names its path, "{path}: {reason}" (message(), passed on with
// error_text like any other error), everywhere except in the bundle commands,
// where a plain system error shows the system's text alone (terse_text()):
// keygen and sign writing their output file, and verify and run reading a
// bundle.
class FileError {
 public:
  // The system refused: "{path}: {system error text}".
  static FileError system(std::string path, int code) {
    return FileError(Kind::System, std::move(path), code, 0);
  }
  // "{path}: file too large (limit {N} {unit})".
  static FileError too_large(std::string path, std::size_t limit) {
    return FileError(Kind::TooLarge, std::move(path), 0, limit);
  }
  // A write beyond the process's file-size limit: "{path}: File too large".
  static FileError size_limit(std::string path) {
    return FileError(Kind::SizeLimit, std::move(path), EFBIG, 0);
  }
  // "{dir}: cannot create a temporary file: {system error text}".
  static FileError no_temporary_file(std::string directory, int code) {
    return FileError(Kind::NoTemporaryFile, std::move(directory), code, 0);
  }
  // "{path}: not a regular file".
  static FileError not_regular(std::string path) {
    return FileError(Kind::NotRegular, std::move(path), 0, 0);
  }

  // The system's error text alone ("No such file or directory").
  std::string system_text() const;
  std::string message() const;
  // The system's text alone for a plain system error; the whole message for
  // the others, which mean nothing without the path they name.
  std::string terse_text() const { return kind_ == Kind::System ? system_text() : message(); }

 private:
  enum class Kind { System, TooLarge, SizeLimit, NoTemporaryFile, NotRegular };
  FileError(Kind kind, std::string path, int code, std::size_t limit)
      : kind_(kind), path_(std::move(path)), code_(code), limit_(limit) {}

  Kind kind_;
  std::string path_;
  int code_;
  std::size_t limit_;
};

// The whole file, refused with too_large when it holds more than `limit`
// bytes. A pipe or a device is read until it ends, so a template or a ruleset
// may come from /dev/stdin or a process substitution.
[[nodiscard]] std::expected<std::string, FileError> read_file(const std::string& path,
                                                              std::size_t limit);

// read_file for what only a regular file may hold: key material and the trust
// store. Anything else is refused with not_regular before a byte is read: a
// FIFO with no writer would hold the command forever, and a device is no
// place for a key. A directory fails with "Is a directory", as for read_file.
[[nodiscard]] std::expected<std::string, FileError> read_regular_file(const std::string& path,
                                                                      std::size_t limit);

enum class FileMode {
  // A new file gets the process's default permissions; a replaced file keeps
  // the permission bits it had.
  Keep,
  // Owner read and write only (0600), from the moment the file exists. For
  // files holding key material, which must never be readable by others, not
  // even briefly.
  Secret,
  // Owner read and write, everyone read (0644), whatever the umask: for a
  // public key, which others must be able to read.
  Public,
};

// Creates `path` or replaces it whole with `bytes`. A replaced file keeps its
// owner and group (as far as the process may set them). The temporary file is
// removed on every failure, and by every signal that ends the process while it
// exists (SIGKILL aside, which cannot be caught, and the faults of the
// process's own instructions, SIGSEGV, SIGBUS, SIGFPE and SIGILL); the process
// then ends by that signal as it would have, core dump included.
// A symbolic link is followed, so the file it names is replaced and the link
// stays. A path that names a device or a pipe is written to in place, its
// permissions untouched; a directory fails with "Is a directory". A temporary
// file that cannot be created names the directory (no_temporary_file); a
// write beyond the process's file-size limit fails with size_limit.
[[nodiscard]] std::expected<void, FileError> write_file(const std::string& path,
                                                       std::string_view bytes, FileMode mode);

// True when both paths name one existing file (the same device and inode,
// whatever links lead there).
[[nodiscard]] bool same_file(const std::string& a, const std::string& b);

// Refuses an output that is one of the command's inputs (the same device and
// inode, whatever links lead there), before anything is written: "{out}: is
// the same file as input {input}". An output that does not exist yet is none.
[[nodiscard]] std::expected<void, std::string> refuse_output_over_input(
    const std::string& out, std::initializer_list<std::string_view> inputs);

// refuse_output_over_input for a list of inputs made at run time.
[[nodiscard]] std::expected<void, std::string> refuse_output_over_inputs(
    const std::string& out, const std::vector<std::string>& inputs);

// An advisory lock held on a file until destroyed.
class FileLock {
 public:
  FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  // Takes the exclusive lock on `path`, created 0600 if missing, waiting at
  // most `wait` for another holder to let go: nothing when another process
  // held it all that time, or the error that kept the lock file from opening.
  // A symbolic link is not followed ("Too many levels of symbolic links"), so
  // a link planted at `path` cannot make the lock create a file elsewhere;
  // anything but a regular file there is refused with not_regular.
  [[nodiscard]] static std::expected<std::optional<FileLock>, FileError> acquire(
      const std::string& path, std::chrono::milliseconds wait);

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_;
};

// The lock a read-modify-write of the file at `path` holds throughout:
// "{file}.lock" beside the file the path leads to once symbolic links are
// followed, so that every name of the file through links takes one lock;
// taken as FileLock::acquire does. Errors: "{path}:
// {what} is locked by another process" when not had within `wait`, "{lock
// path}: {reason}" when the lock file cannot be opened.
[[nodiscard]] std::expected<FileLock, std::string> lock_beside(
    const std::string& path, std::string_view what,
    std::chrono::milliseconds wait = std::chrono::seconds(10));

// A path as text that can stand in a JSON string: each sequence of bytes that
// is not UTF-8 (a path is any bytes) shows as U+FFFD, the rest as it is.
std::string display_path(std::string_view path);

}  // namespace corvanectl
