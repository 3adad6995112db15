#include "files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "json/utf8.hpp"

namespace corvanectl {
namespace {

// Closes the descriptor on every path out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { close(); }
  int get() const { return fd_; }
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

// Writes a file that is not a regular one (a device, a pipe) through an
// ordinary open.
std::expected<void, FileError> write_in_place(const std::string& path, std::string_view bytes) {
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (file.get() < 0) return std::unexpected(FileError(path, errno));
  if (!write_all(file.get(), bytes)) return std::unexpected(FileError(path, errno));
  if (!file.close()) return std::unexpected(FileError(path, errno));
  return {};
}

// Writes a regular file whole: to a temporary file beside `target`, renamed
// over it once the bytes are on disk.
std::expected<void, FileError> write_by_rename(const std::string& path, const std::string& target,
                                               std::string_view bytes, FileMode mode) {
  const mode_t final_mode = target_mode(target, mode);
  std::string temporary = directory_of(target) + "/.corvanectl-XXXXXX";
  // mkstemp creates the file 0600, so nothing is ever readable by others
  // before it holds its final permissions.
  FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (file.get() < 0) return std::unexpected(FileError(path, errno));

  const auto fail = [&](int code) {
    ::unlink(temporary.c_str());
    return std::unexpected(FileError(path, code));
  };
  if (!write_all(file.get(), bytes)) return fail(errno);
  if (::fchmod(file.get(), final_mode) != 0) return fail(errno);
  if (::fsync(file.get()) != 0) return fail(errno);
  if (!file.close()) return fail(errno);
  // The data is on disk before the name points at it, so a crash leaves the
  // old file or the new one, never a truncated one. The directory is not
  // synced: losing the rename in a crash also leaves the old file whole.
  if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(errno);
  return {};
}

}  // namespace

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

std::expected<std::string, FileError> read_file(const std::string& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return std::unexpected(FileError(path, errno));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return std::unexpected(FileError(path, errno));

  // Sized once from the metadata so a large template is read without copies
  // or slack; a file that grew meanwhile, or reports no size (a pipe), is
  // appended to as it is read.
  std::string bytes;
  bytes.resize_and_overwrite(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0,
                             [](char*, std::size_t size) { return size; });
  std::size_t length = 0;
  char spill[64 * 1024];
  while (true) {
    const bool full = length == bytes.size();
    char* target = full ? spill : bytes.data() + length;
    const std::size_t room = full ? sizeof spill : bytes.size() - length;
    const ssize_t got = ::read(file.get(), target, room);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(FileError(path, errno));
    }
    if (got == 0) break;
    if (full) {
      bytes.append(spill, static_cast<std::size_t>(got));
      length = bytes.size();
    } else {
      length += static_cast<std::size_t>(got);
    }
  }
  bytes.resize(length);
  return bytes;
}

std::expected<void, FileError> write_file(const std::string& path, std::string_view bytes,
                                          FileMode mode) {
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return std::unexpected(FileError(path, EISDIR));
    // A device or a pipe (/dev/stdout, a FIFO) is written to, never replaced
    // by a file, and its permissions are not the command's to change.
    if (!S_ISREG(existing.st_mode)) return write_in_place(path, bytes);
  }
  const auto target = resolve_links(path);
  if (!target) return std::unexpected(FileError(path, target.error()));
  return write_by_rename(path, *target, bytes, mode);
}

}  // namespace corvanectl
