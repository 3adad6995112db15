#include "files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "json/quoted.hpp"
#include "json/utf8.hpp"

namespace corvanectl {
namespace {

// A large template's text is most of what reading it touches. On huge pages
// that is one page fault per 2 MiB instead of one per 4 KiB, and on the
// virtual machines this runs on a fault costs microseconds. Only a hint:
// where the system refuses, or the buffer is small, nothing changes.
void prefer_huge_pages(char* data, std::size_t size) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  if (size < 2 * kHugePage) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + size) & ~(kHugePage - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// Closes the descriptor on every path out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&&) = delete;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { close(); }
  int get() const { return fd_; }
  // Hands the descriptor over to the caller, who closes it.
  int release() { return std::exchange(fd_, -1); }
  // Closes now, reporting a failure (a delayed write error shows up here).
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

std::string directory_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

mode_t default_file_mode() {
  // umask can only be read by setting it; the process has one thread.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The permission bits the written file must end with.
mode_t target_mode(const std::string& path, FileMode mode) {
  if (mode == FileMode::Secret) return 0600;
  if (mode == FileMode::Public) return 0644;
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    return existing.st_mode & 07777;
  }
  return default_file_mode();
}

// Symbolic links followed by hand, as open() would follow them, to the path
// the bytes belong at: renaming over a link would replace the link and leave
// the file it names untouched. A link to nothing yet resolves to where it
// points, so the write creates that file.
std::expected<std::string, int> resolve_links(std::string path) {
  // The kernel's own limit on links followed in one lookup.
  constexpr int kMaxLinks = 40;
  for (int followed = 0; followed <= kMaxLinks; ++followed) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    if (length < 0) return std::unexpected(errno);
    if (static_cast<std::size_t>(length) == sizeof target) return std::unexpected(ENAMETOOLONG);
    const std::string_view link(target, static_cast<std::size_t>(length));
    path = link.starts_with('/') ? std::string(link) : directory_of(path) + "/" + std::string(link);
  }
  return std::unexpected(ELOOP);
}

// The temporary file being written, for the signal handler to remove: a
// fixed buffer, since the handler may only make async-signal-safe calls.
char pending_temporary[PATH_MAX];

// The signals whose default action ends the process, each of which would
// otherwise leave a temporary file as large as the output behind. Left out:
// SIGKILL, which cannot be caught, and the faults the kernel raises for the
// process's own instruction (SIGSEGV, SIGBUS, SIGFPE, SIGILL). Those mean a
// fault in the program, whose memory (the pending name included) can no
// longer be trusted; a stack overflow could not even run the handler; and the
// file left behind is then evidence of the fault, not a nuisance.
const sigset_t& cleanup_signals() {
  static const sigset_t signals = [] {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTRAP, SIGABRT, SIGUSR1, SIGUSR2, SIGPIPE,
                             SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,
                             SIGSYS}) {
      sigaddset(&set, signal);
    }
#ifdef SIGSTKFLT
    sigaddset(&set, SIGSTKFLT);
#endif
#ifdef SIGPWR
    sigaddset(&set, SIGPWR);
#endif
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&set, signal);
    return set;
  }();
  return signals;
}

void remove_pending_temporary(int signal) {
  if (pending_temporary[0] != '\0') ::unlink(pending_temporary);
  // The default action, now that the file is gone: the signal is blocked
  // while its handler runs, so it arrives again as soon as the handler
  // returns, and the process ends as the signal meant it to, with a core dump
  // where the signal makes one.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Installed on the first write, for each signal whose action is still the
// default: one the process was told to ignore (SIGPIPE and SIGXFSZ by main,
// SIGHUP under nohup) stays ignored, and a handler someone else set stays.
void install_cleanup_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&cleanup_signals(), signal) != 1) continue;
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) != 0 ||
        (previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = remove_pending_temporary;
    action.sa_mask = cleanup_signals();
    ::sigaction(signal, &action, nullptr);
  }
}

// Holds the cleanup signals back while the pending name changes, so the
// handler never sees a half-made name (mkostemp tries names that may be
// another process's file) nor a name already renamed away.
class CleanupSignalsBlocked {
 public:
  CleanupSignalsBlocked() { ::sigprocmask(SIG_BLOCK, &cleanup_signals(), &previous_); }
  CleanupSignalsBlocked(const CleanupSignalsBlocked&) = delete;
  CleanupSignalsBlocked& operator=(const CleanupSignalsBlocked&) = delete;
  ~CleanupSignalsBlocked() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_;
};

// Opens what must be a regular file without waiting on anything else: the
// open of a FIFO waits for its other end, and that of a terminal could make
// it the process's controlling one. What was opened is checked before it is
// used, and then blocks like any other file. A directory fails with the
// system's "Is a directory".
std::expected<FileDescriptor, FileError> open_regular(const std::string& path, int flags,
                                                      mode_t mode = 0) {
  FileDescriptor file(::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
  if (file.get() < 0) return std::unexpected(FileError::system(path, errno));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return std::unexpected(FileError::system(path, errno));
  if (S_ISDIR(info.st_mode)) return std::unexpected(FileError::system(path, EISDIR));
  if (!S_ISREG(info.st_mode)) return std::unexpected(FileError::not_regular(path));
  const int status = ::fcntl(file.get(), F_GETFL);
  if (status < 0 || ::fcntl(file.get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
    return std::unexpected(FileError::system(path, errno));
  }
  return file;
}

// What an input of unknown size is read in.
constexpr std::size_t kPieceSize = 1024 * 1024;

std::size_t limit_unit(std::size_t limit) {
  for (const std::size_t unit : {kGiB, kMiB, kKiB}) {
    if (limit >= unit && limit % unit == 0) return unit;
  }
  return 1;
}

std::string limit_text(std::size_t limit) {
  const std::size_t unit = limit_unit(limit);
  const char* name = unit == kGiB ? "GiB" : unit == kMiB ? "MiB" : unit == kKiB ? "KiB" : "bytes";
  return std::to_string(limit / unit) + " " + name;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

FileError write_error(const std::string& path, int code) {
  return code == EFBIG ? FileError::size_limit(path) : FileError::system(path, code);
}

// Writes a file that is not a regular one (a device, a pipe) through an
// ordinary open.
std::expected<void, FileError> write_in_place(const std::string& path, std::string_view bytes) {
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (file.get() < 0) return std::unexpected(FileError::system(path, errno));
  if (!write_all(file.get(), bytes)) return std::unexpected(write_error(path, errno));
  if (!file.close()) return std::unexpected(write_error(path, errno));
  return {};
}

// Writes a regular file whole: to a temporary file beside `target`, renamed
// over it once the bytes are on disk.
std::expected<void, FileError> write_by_rename(const std::string& path, const std::string& target,
                                               std::string_view bytes, FileMode mode) {
  const mode_t final_mode = target_mode(target, mode);
  struct stat existing {};
  const bool replacing = ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
  const std::string directory = directory_of(target);
  const std::string pattern = directory + "/.corvanectl-XXXXXX";
  if (pattern.size() >= sizeof pending_temporary) {
    return std::unexpected(FileError::no_temporary_file(directory, ENAMETOOLONG));
  }
  install_cleanup_handlers();
  int created = -1;
  int create_error = 0;
  {
    const CleanupSignalsBlocked blocked;
    std::memcpy(pending_temporary, pattern.c_str(), pattern.size() + 1);
    // mkstemp creates the file 0600, so nothing is ever readable by others
    // before it holds its final permissions.
    created = ::mkostemp(pending_temporary, O_CLOEXEC);
    create_error = errno;
    if (created < 0) pending_temporary[0] = '\0';
  }
  FileDescriptor file(created);
  if (file.get() < 0) return std::unexpected(FileError::no_temporary_file(directory, create_error));
  const std::string temporary = pending_temporary;

  const auto forget_temporary = [] {
    const CleanupSignalsBlocked blocked;
    pending_temporary[0] = '\0';
  };
  const auto fail = [&](int code) {
    ::unlink(temporary.c_str());
    forget_temporary();
    return std::unexpected(write_error(path, code));
  };
  if (!write_all(file.get(), bytes)) return fail(errno);
  // Owner and group first: a change of owner clears the set-id bits that the
  // mode below restores. Only root may give a file away, so anyone else keeps
  // the file as their own.
  if (replacing && ::fchown(file.get(), existing.st_uid, existing.st_gid) != 0 && errno != EPERM) {
    return fail(errno);
  }
  if (::fchmod(file.get(), final_mode) != 0) return fail(errno);
  if (::fsync(file.get()) != 0) return fail(errno);
  if (!file.close()) return fail(errno);
  // The data is on disk before the name points at it, so a crash leaves the
  // old file or the new one, never a truncated one. The directory is not
  // synced: losing the rename in a crash also leaves the old file whole.
  {
    const CleanupSignalsBlocked blocked;
    if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(errno);
    pending_temporary[0] = '\0';
  }
  return {};
}

// The rest of what `file`, opened from `path`, holds.
std::expected<std::string, FileError> read_whole(const FileDescriptor& file,
                                                 const std::string& path, std::size_t limit) {
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return std::unexpected(FileError::system(path, errno));
  if (S_ISDIR(info.st_mode)) return std::unexpected(FileError::system(path, EISDIR));
  const std::size_t reported = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
  if (reported > limit) return std::unexpected(FileError::too_large(path, limit));

  // Sized once from the metadata so a large template is read without copies
  // or slack.
  std::string bytes;
  std::size_t length = 0;
  // The size is the one asked for: g++ 12's library may pass the operation a
  // larger one.
  bytes.resize_and_overwrite(reported, [reported](char* data, std::size_t) {
    prefer_huge_pages(data, reported);
    return reported;
  });
  while (length < bytes.size()) {
    const ssize_t got = ::read(file.get(), bytes.data() + length, bytes.size() - length);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(FileError::system(path, errno));
    }
    if (got == 0) break;
    length += static_cast<std::size_t>(got);
  }
  if (length < bytes.size()) {
    bytes.resize(length);
    return bytes;
  }
  // Most files end where their size said: one small read tells, before any
  // piece is set aside for a file that goes on.
  char probe[512];
  ssize_t more;
  do {
    more = ::read(file.get(), probe, std::min(sizeof probe, limit + 1 - length));
  } while (more < 0 && errno == EINTR);
  if (more < 0) return std::unexpected(FileError::system(path, errno));
  if (more == 0) return bytes;

  // A file that grew meanwhile, or reports no size (a pipe, a device), goes
  // on in pieces joined at the end, never read past one byte over the limit:
  // that byte is what tells a file at the limit from a longer one.
  std::vector<std::string> pieces;
  pieces.emplace_back(probe, static_cast<std::size_t>(more));
  std::size_t total = length + static_cast<std::size_t>(more);
  while (true) {
    if (total > limit) return std::unexpected(FileError::too_large(path, limit));
    if (pieces.empty() || pieces.back().size() == kPieceSize) pieces.emplace_back();
    std::string& piece = pieces.back();
    const std::size_t at = piece.size();
    const std::size_t room = std::min(kPieceSize - at, limit + 1 - total);
    ssize_t got = -1;
    piece.resize_and_overwrite(at + room, [&](char* data, std::size_t) {
      got = ::read(file.get(), data + at, room);
      return at + static_cast<std::size_t>(std::max<ssize_t>(got, 0));
    });
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(FileError::system(path, errno));
    }
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
  }
  bytes.reserve(total);
  for (const std::string& piece : pieces) bytes += piece;
  return bytes;
}

}  // namespace

std::expected<FileLock, std::string> lock_beside(const std::string& path, std::string_view what,
                                                std::chrono::milliseconds wait) {
  // Beside the file the name leads to, so that a symbolic link and its target,
  // two names of one file, share one lock.
  const auto target = resolve_links(path);
  if (!target) return std::unexpected(FileError::system(path, target.error()).message());
  auto lock = FileLock::acquire(*target + ".lock", wait);
  if (!lock) return std::unexpected(lock.error().message());
  if (!*lock) {
    return std::unexpected(json::escape_for_display(path) + ": " + std::string(what) +
                           " is locked by another process");
  }
  return std::move(**lock);
}

std::string display_path(std::string_view path) {
  std::string text;
  text.reserve(path.size());
  const char* p = path.data();
  const char* const end = p + path.size();
  while (p != end) {
    if (const std::size_t length = json::utf8::sequence_length(p, end); length != 0) {
      text.append(p, length);
      p += length;
    } else {
      text += "\xEF\xBF\xBD";  // U+FFFD REPLACEMENT CHARACTER
      p += json::utf8::ill_formed_length(p, end);
    }
  }
  return text;
}

std::string FileError::system_text() const { return std::strerror(code_); }

std::string FileError::message() const {
  switch (kind_) {
    case Kind::System:
      return json::escape_for_display(path_) + ": " + system_text();
    case Kind::TooLarge:
      return json::escape_for_display(path_) + ": file too large (limit " + limit_text(limit_) + ")";
    case Kind::SizeLimit:
      return json::escape_for_display(path_) + ": File too large";
    case Kind::NoTemporaryFile:
      return json::escape_for_display(path_) + ": cannot create a temporary file: " + system_text();
    case Kind::NotRegular:
      return json::escape_for_display(path_) + ": not a regular file";
  }
  return path_;
}

std::expected<std::string, FileError> read_file(const std::string& path, std::size_t limit) {
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return std::unexpected(FileError::system(path, errno));
  return read_whole(file, path, limit);
}

std::expected<std::string, FileError> read_regular_file(const std::string& path,
                                                        std::size_t limit) {
  auto file = open_regular(path, O_RDONLY);
  if (!file) return std::unexpected(std::move(file).error());
  return read_whole(*file, path, limit);
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::expected<void, std::string> refuse_output_over_input(
    const std::string& out, std::initializer_list<std::string_view> inputs) {
  for (const std::string_view input : inputs) {
    if (same_file(out, std::string(input))) {
      return std::unexpected(json::escape_for_display(out) + ": is the same file as input " +
                             json::escape_for_display(input));
    }
  }
  return {};
}

std::expected<void, std::string> refuse_output_over_inputs(
    const std::string& out, const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs) {
    if (auto refused = refuse_output_over_input(out, {input}); !refused) return refused;
  }
  return {};
}

FileLock::~FileLock() {
  // Closing the descriptor lets go of the lock.
  if (fd_ >= 0) ::close(fd_);
}

std::expected<std::optional<FileLock>, FileError> FileLock::acquire(
    const std::string& path, std::chrono::milliseconds wait) {
  // Not through a link: the open would create whatever file the link names.
  auto file = open_regular(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
  if (!file) return std::unexpected(std::move(file).error());
  FileLock lock(file->release());
  // flock has no timeout of its own; a short poll keeps the wait bounded.
  constexpr std::chrono::milliseconds kPoll{20};
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (::flock(lock.fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return std::unexpected(FileError::system(path, errno));
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(kPoll);
  }
  return std::optional<FileLock>(std::move(lock));
}

std::expected<void, FileError> write_file(const std::string& path, std::string_view bytes,
                                          FileMode mode) {
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return std::unexpected(FileError::system(path, EISDIR));
    // A device or a pipe (/dev/stdout, a FIFO) is written to, never replaced
    // by a file, and its permissions are not the command's to change.
    if (!S_ISREG(existing.st_mode)) return write_in_place(path, bytes);
  }
  const auto target = resolve_links(path);
  if (!target) return std::unexpected(FileError::system(path, target.error()));
  return write_by_rename(path, *target, bytes, mode);
}

}  // namespace corvanectl
