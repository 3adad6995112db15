#include "files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "test_support/signals.hpp"
#include "test_support/temp_dir.hpp"

namespace corvanectl {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

const std::string kBytes = "{\n  \"written\": true\n}";

mode_t permission_bits(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

mode_t default_bits() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// One thing in the temporary directory before a write.
struct Entry {
  enum class Kind { File, Directory, Link };
  Kind kind;
  std::string name;
  std::string target;  // a link's; "{dir}" stands for the directory's own path
  mode_t bits = 0;     // a file's
};
Entry a_file(std::string name, mode_t bits) {
  return {Entry::Kind::File, std::move(name), "", bits};
}
Entry a_directory(std::string name) { return {Entry::Kind::Directory, std::move(name), ""}; }
Entry a_link(std::string name, std::string target) {
  return {Entry::Kind::Link, std::move(name), std::move(target)};
}

void create(const TempDir& dir, const std::vector<Entry>& entries) {
  for (const Entry& entry : entries) {
    const std::string path = dir.file(entry.name);
    switch (entry.kind) {
      case Entry::Kind::File:
        dir.write(entry.name, "old");
        ASSERT_EQ(::chmod(path.c_str(), entry.bits), 0) << path;
        break;
      case Entry::Kind::Directory:
        fs::create_directory(path);
        break;
      case Entry::Kind::Link: {
        std::string target = entry.target;
        if (target.starts_with("{dir}")) target.replace(0, 5, dir.path().string());
        fs::create_symlink(target, path);
        break;
      }
    }
  }
}

// The names in `dir`, at any depth, of what a failed or finished write left
// of its temporary file.
std::vector<std::string> leftovers(const TempDir& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".corvanectl-")) found.push_back(name);
  }
  return found;
}

// Every way a path can lead to a regular file. The bytes land in `file`, which
// ends with `bits`, and every name in `links` is still a symbolic link.
TEST(WriteFileTest, WritesTheFileThePathLeadsTo) {
  constexpr mode_t kDefault = 01000000;  // stands for the process's default bits
  const struct {
    const char* label;
    std::vector<Entry> before;
    std::string path;
    FileMode mode;
    std::string file;
    mode_t bits;
    std::vector<std::string> links;
  } cases[] = {
      {"new file", {}, "out.json", FileMode::Keep, "out.json", kDefault, {}},
      {"new key file", {}, "key.json", FileMode::Secret, "key.json", 0600, {}},
      {"replaced file keeps its bits",
       {a_file("out.json", 0640)},
       "out.json",
       FileMode::Keep,
       "out.json",
       0640,
       {}},
      {"key file replacing a readable file",
       {a_file("key.json", 0644)},
       "key.json",
       FileMode::Secret,
       "key.json",
       0600,
       {}},
      {"link to a file",
       {a_directory("real"), a_file("real/out.json", 0640), a_link("out.json", "real/out.json")},
       "out.json",
       FileMode::Keep,
       "real/out.json",
       0640,
       {"out.json"}},
      {"link to nothing yet",
       {a_directory("real"), a_link("new.json", "real/new.json")},
       "new.json",
       FileMode::Keep,
       "real/new.json",
       kDefault,
       {"new.json"}},
      {"link to a link",
       {a_directory("real"), a_file("real/out.json", 0640), a_link("out.json", "real/out.json"),
        a_link("chain.json", "out.json")},
       "chain.json",
       FileMode::Keep,
       "real/out.json",
       0640,
       {"chain.json", "out.json"}},
      {"link in a directory, relative to that directory",
       {a_directory("links"), a_file("out.json", 0640), a_link("links/out.json", "../out.json")},
       "links/out.json",
       FileMode::Keep,
       "out.json",
       0640,
       {"links/out.json"}},
      {"link with an absolute target",
       {a_file("out.json", 0640), a_link("absolute.json", "{dir}/out.json")},
       "absolute.json",
       FileMode::Keep,
       "out.json",
       0640,
       {"absolute.json"}},
      {"key file through a link to a readable file",
       {a_directory("keys"), a_file("keys/key.json", 0644), a_link("key.json", "keys/key.json")},
       "key.json",
       FileMode::Secret,
       "keys/key.json",
       0600,
       {"key.json"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const TempDir dir;
    create(dir, c.before);
    auto written = write_file(dir.file(c.path), kBytes, c.mode);
    ASSERT_TRUE(written.has_value()) << written.error().message();

    const std::string landed = dir.file(c.file);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(landed)));
    EXPECT_EQ(TempDir::read(landed), kBytes);
    EXPECT_EQ(permission_bits(landed), c.bits == kDefault ? default_bits() : c.bits);
    for (const std::string& name : c.links) {
      EXPECT_TRUE(fs::is_symlink(dir.file(name))) << name;
    }
    auto read_back = read_file(dir.file(c.path), kDocumentLimit);
    ASSERT_TRUE(read_back.has_value()) << read_back.error().message();
    EXPECT_EQ(*read_back, kBytes);
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  }
}

TEST(WriteFileTest, FailuresNameThePathAndLeaveNothingBehind) {
  // "{dir}" stands for the temporary directory's own path.
  const struct {
    const char* label;
    std::vector<Entry> before;
    std::string path;
    std::string message;
  } cases[] = {
      {"a directory", {a_directory("out")}, "out", "{dir}/out: Is a directory"},
      {"a missing directory",
       {},
       "absent/out.json",
       "{dir}/absent: cannot create a temporary file: No such file or directory"},
      {"a link into a missing directory",
       {a_link("out.json", "absent/out.json")},
       "out.json",
       "{dir}/absent: cannot create a temporary file: No such file or directory"},
      {"links in a loop",
       {a_link("a.json", "b.json"), a_link("b.json", "a.json")},
       "a.json",
       "{dir}/a.json: Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    for (const FileMode mode : {FileMode::Keep, FileMode::Secret}) {
      const TempDir dir;
      create(dir, c.before);
      const std::string path = dir.file(c.path);
      auto written = write_file(path, kBytes, mode);
      ASSERT_FALSE(written.has_value());
      std::string message = c.message;
      message.replace(0, 5, dir.path().string());
      EXPECT_EQ(written.error().message(), message);
      EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
      if (fs::is_directory(fs::symlink_status(path))) {
        EXPECT_TRUE(fs::is_empty(path));
      }
    }
  }
}

// Root, who may give files away, is the one whose replaced files would change
// hands.
TEST(WriteFileTest, ReplacedFileKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another owner";
  for (const FileMode mode : {FileMode::Keep, FileMode::Secret}) {
    const TempDir dir;
    const std::string path = dir.write("out.json", "old");
    ASSERT_EQ(::chown(path.c_str(), 1234, 1234), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    auto written = write_file(path, kBytes, mode);
    ASSERT_TRUE(written.has_value()) << written.error().message();
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 1234u);
    EXPECT_EQ(info.st_gid, 1234u);
    EXPECT_EQ(info.st_mode & 07777, mode == FileMode::Secret ? 0600u : 0640u);
    EXPECT_EQ(TempDir::read(path), kBytes);
  }
}

// What a child process ended with: its exit status, or 128 + the signal.
int wait_for(pid_t child) {
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A write that fails once the temporary file holds some bytes, here at the
// process's file-size limit, leaves the old file whole and no temporary file.
TEST(WriteFileTest, FileSizeLimitFailsTheWriteAndKeepsTheOldFile) {
  const TempDir dir;
  const std::string path = dir.write("out.json", "old");
  const std::string expected = path + ": File too large";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // As the program does: the limit becomes an error, not a death by signal.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{8, 8};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
    auto written = write_file(path, kBytes, FileMode::Keep);
    ::_exit(written ? 1 : written.error().message() == expected ? 0 : 2);
  }
  EXPECT_EQ(wait_for(child), 0) << "1: written anyway, 2: another error than " << expected;
  EXPECT_EQ(TempDir::read(path), "old");
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

// A writer ended by any signal that ends a process takes its temporary file
// with it, whenever the signal comes, ends by that signal, and the target is
// the old file or the new one, whole. The child writes until it is stopped;
// the signal is sent once a temporary file is seen, so it lands while one
// exists.
TEST(WriteFileTest, InterruptedWriterRemovesItsTemporaryFile) {
  const std::string large(8 * 1024 * 1024, 'x');
  for (const int signal : test_support::signals_that_end_a_process()) {
    SCOPED_TRACE(::strsignal(signal));
    const TempDir dir;
    const std::string path = dir.write("out.json", "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Several of these signals dump core; the test needs no core file.
      const rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      while (write_file(path, large, FileMode::Keep)) {
      }
      ::_exit(1);
    }
    // A child whose writes fail stops on its own instead of being waited for
    // forever.
    int status = 0;
    pid_t ended = 0;
    while (leftovers(dir).empty() && (ended = ::waitpid(child, &status, WNOHANG)) == 0) {
      std::this_thread::yield();
    }
    ASSERT_EQ(ended, 0) << "the writer stopped by itself";
    ASSERT_EQ(::kill(child, signal), 0);
    EXPECT_EQ(wait_for(child), 128 + signal);
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
    const std::string left = TempDir::read(path);
    EXPECT_TRUE(left == "old" || left == large) << left.size();
  }
}

// A pipe or a device cannot be replaced by a file: the bytes go into it, and
// its permissions are not the writer's to change, not even for a key.
TEST(WriteFileTest, WritesPipesAndDevicesInPlace) {
  for (const FileMode mode : {FileMode::Keep, FileMode::Secret}) {
    const TempDir dir;
    const std::string pipe = dir.file("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(pipe.c_str(), 0644), 0);
    // Held open for reading, so the open for writing does not wait.
    const int reader = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    auto written = write_file(pipe, kBytes, mode);
    std::string received(1024, '\0');
    const ssize_t got = ::read(reader, received.data(), received.size());
    ::close(reader);
    ASSERT_TRUE(written.has_value()) << written.error().message();
    ASSERT_GT(got, 0);
    received.resize(static_cast<std::size_t>(got));
    EXPECT_EQ(received, kBytes);
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_EQ(permission_bits(pipe), 0644u);
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});

    auto device = write_file("/dev/null", kBytes, mode);
    ASSERT_TRUE(device.has_value()) << device.error().message();
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
  }
}

TEST(ReadFileTest, ReadsWholeFilesAndNamesThePathOnFailure) {
  const TempDir dir;
  // Larger than a read's buffer, and with a NUL inside.
  const std::string large = std::string(200 * 1024, 'x') + '\0' + "end";
  for (const std::string& content : {std::string(), kBytes, large}) {
    SCOPED_TRACE(content.size());
    auto read = read_file(dir.write("in.json", content), kDocumentLimit);
    ASSERT_TRUE(read.has_value()) << read.error().message();
    EXPECT_EQ(*read, content);
  }

  const std::string missing = dir.file("absent.json");
  auto absent = read_file(missing, kDocumentLimit);
  ASSERT_FALSE(absent.has_value());
  EXPECT_EQ(absent.error().message(), missing + ": No such file or directory");

  auto directory = read_file(dir.path().string(), kDocumentLimit);
  ASSERT_FALSE(directory.has_value());
  EXPECT_EQ(directory.error().message(), dir.path().string() + ": Is a directory");
}

// What only a regular file may hold is refused anywhere else before a byte is
// read: a FIFO without a writer does not hold the read, and a device is no
// key file.
TEST(ReadFileTest, ReadsOnlyRegularFilesWhereOnlyThoseBelong) {
  const TempDir dir;
  const std::string file = dir.write("key.hex", kBytes);
  const std::string link = dir.file("link.hex");
  fs::create_symlink(file, link);
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string missing = dir.file("absent.hex");
  const std::string directory = dir.path().string();
  const struct {
    std::string path;
    std::string message;  // empty when the read succeeds
  } cases[] = {
      {file, ""},
      {link, ""},
      {fifo, fifo + ": not a regular file"},
      {"/dev/null", "/dev/null: not a regular file"},
      {"/dev/zero", "/dev/zero: not a regular file"},
      {directory, directory + ": Is a directory"},
      {missing, missing + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto read = read_regular_file(c.path, kKeyFileLimit);
    if (c.message.empty()) {
      ASSERT_TRUE(read.has_value()) << read.error().message();
      EXPECT_EQ(*read, kBytes);
    } else {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().message(), c.message);
    }
  }
}

// The limit is checked against the file's size before reading, and against the
// bytes read for what reports no size (a device, a pipe), never reading more
// than one byte past it.
TEST(ReadFileTest, RefusesWhatHoldsMoreThanTheLimit) {
  const TempDir dir;
  const std::string at_limit = dir.write("at.hex", std::string(4096, 'a'));
  const std::string over_limit = dir.write("over.hex", std::string(4097, 'a'));
  const std::string sparse = dir.file("sparse.json");
  fs::resize_file(dir.write("sparse.json", ""), kGiB + 1);
  const struct {
    std::string path;
    std::size_t limit;
    std::string message;  // empty when the read succeeds
  } cases[] = {
      {at_limit, kSeedFileLimit, ""},
      {over_limit, kSeedFileLimit, over_limit + ": file too large (limit 4 KiB)"},
      {over_limit, 4000, over_limit + ": file too large (limit 4000 bytes)"},
      {sparse, kDocumentLimit, sparse + ": file too large (limit 1 GiB)"},
      {"/dev/zero", kSeedFileLimit, "/dev/zero: file too large (limit 4 KiB)"},
      {"/dev/zero", kKeyFileLimit, "/dev/zero: file too large (limit 4 MiB)"},
      {"/dev/null", kSeedFileLimit, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.limit));
    auto read = read_file(c.path, c.limit);
    if (c.message.empty()) {
      ASSERT_TRUE(read.has_value()) << read.error().message();
      EXPECT_EQ(*read, TempDir::read(c.path));
    } else {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().message(), c.message);
      EXPECT_EQ(read.error().terse_text(), c.message);
    }
  }
}

// A pipe reports no size: it is read in pieces, whole when within the limit,
// refused one byte past it.
TEST(ReadFileTest, ReadsPipesUpToTheLimit) {
  const std::string content = std::string(3 * 1024 * 1024 + 5, 'p') + "end";
  const struct {
    std::size_t limit;
    bool fits;
  } cases[] = {{content.size(), true}, {content.size() - 1, false}, {kDocumentLimit, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    const TempDir dir;
    const std::string pipe = dir.file("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::thread writer([&] {
      const int fd = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
      std::string_view rest = content;
      while (fd >= 0 && !rest.empty()) {
        const ssize_t wrote = ::write(fd, rest.data(), rest.size());
        if (wrote <= 0) break;  // the reader stopped early
        rest.remove_prefix(static_cast<std::size_t>(wrote));
      }
      if (fd >= 0) ::close(fd);
    });
    auto read = read_file(pipe, c.limit);
    if (!c.fits) {
      // One byte over: the reader has taken all the writer had to give.
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().message(),
                pipe + ": file too large (limit " + std::to_string(c.limit) + " bytes)");
    }
    writer.join();
    if (c.fits) {
      ASSERT_TRUE(read.has_value()) << read.error().message();
      EXPECT_EQ(*read, content);
    }
  }
}

// An output is refused when any of the names of an input lead to it.
TEST(RefuseOutputOverInputTest, ComparesTheFilesNotTheNames) {
  const TempDir dir;
  const std::string key = dir.write("k.hex", "key");
  const std::string other = dir.write("t.json", "{}");
  fs::create_symlink(key, dir.file("link.hex"));
  fs::create_hard_link(key, dir.file("hard.hex"));
  const struct {
    const char* label;
    std::string out;
    std::string message;  // empty when allowed
  } cases[] = {
      {"the input itself", key, key + ": is the same file as input " + key},
      {"a link to the input", dir.file("link.hex"),
       dir.file("link.hex") + ": is the same file as input " + key},
      {"a hard link", dir.file("hard.hex"),
       dir.file("hard.hex") + ": is the same file as input " + key},
      {"another file", dir.write("out.json", "old"), ""},
      {"a new file", dir.file("new.json"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto refused = refuse_output_over_input(c.out, {other, key});
    if (c.message.empty()) {
      EXPECT_TRUE(refused.has_value()) << refused.error();
    } else {
      ASSERT_FALSE(refused.has_value());
      EXPECT_EQ(refused.error(), c.message);
    }
  }
}

// Two names of one file are one file to lock: a symbolic link and its
// target, whichever is named first.
TEST(FileLockTest, ALinkAndItsTargetShareOneLock) {
  const TempDir dir;
  const std::string target = dir.write("run.json", "{}");
  ASSERT_EQ(::symlink("run.json", dir.file("link.json").c_str()), 0);
  for (const auto& [first, second] : {std::pair{target, dir.file("link.json")},
                                      std::pair{dir.file("link.json"), target}}) {
    SCOPED_TRACE(first);
    auto held = lock_beside(first, "instance", std::chrono::milliseconds(0));
    ASSERT_TRUE(held.has_value()) << held.error();
    auto again = lock_beside(second, "instance", std::chrono::milliseconds(0));
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), second + ": instance is locked by another process");
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("link.json.lock")));
}

TEST(FileLockTest, IsHeldByOneOwnerAtATime) {
  const TempDir dir;
  const std::string path = dir.file("store.lock");
  {
    auto first = FileLock::acquire(path, std::chrono::milliseconds(0));
    ASSERT_TRUE(first.has_value()) << first.error().message();
    ASSERT_TRUE(first->has_value());
    EXPECT_EQ(permission_bits(path), 0600u);
    auto second = FileLock::acquire(path, std::chrono::milliseconds(0));
    ASSERT_TRUE(second.has_value()) << second.error().message();
    EXPECT_FALSE(second->has_value());
  }
  auto after = FileLock::acquire(path, std::chrono::milliseconds(0));
  ASSERT_TRUE(after.has_value()) << after.error().message();
  EXPECT_TRUE(after->has_value());

  const std::string missing = dir.file("absent/store.lock");
  auto failed = FileLock::acquire(missing, std::chrono::milliseconds(0));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), missing + ": No such file or directory");
}

// Whatever stands where the lock file belongs, the lock never creates, opens
// or changes a file elsewhere, and takes nothing but a regular file.
TEST(FileLockTest, TakesOnlyARegularFileAndFollowsNoLink) {
  const struct {
    const char* label;
    std::vector<Entry> before;
    std::string message;  // "{dir}" stands for the directory's own path
  } cases[] = {
      {"a link to nothing yet", {a_link("store.lock", "victim")},
       "{dir}/store.lock: Too many levels of symbolic links"},
      {"a link to a file", {a_file("victim", 0644), a_link("store.lock", "victim")},
       "{dir}/store.lock: Too many levels of symbolic links"},
      {"a directory", {a_directory("store.lock")}, "{dir}/store.lock: Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const TempDir dir;
    create(dir, c.before);
    auto lock = FileLock::acquire(dir.file("store.lock"), std::chrono::milliseconds(0));
    ASSERT_FALSE(lock.has_value());
    std::string message = c.message;
    message.replace(0, 5, dir.path().string());
    EXPECT_EQ(lock.error().message(), message);
    // The victim, if there is one, is as it was: "old", and unlocked.
    const std::string victim = dir.file("victim");
    if (fs::exists(victim)) {
      EXPECT_EQ(TempDir::read(victim), "old");
      const int fd = ::open(victim.c_str(), O_RDONLY | O_CLOEXEC);
      EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
      ::close(fd);
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(victim)));
    }
  }

  const TempDir dir;
  const std::string fifo = dir.file("store.lock");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto lock = FileLock::acquire(fifo, std::chrono::milliseconds(0));
  ASSERT_FALSE(lock.has_value());
  EXPECT_EQ(lock.error().message(), fifo + ": not a regular file");
}

TEST(DisplayPathTest, ShowsEachBrokenPieceAsOneReplacementCharacter) {
  const struct {
    const char* label;
    std::string path;
    std::string shown;
  } cases[] = {
      {"plain", "out/b.json", "out/b.json"},
      {"UTF-8", "caf\u00e9/\u2603.json", "caf\u00e9/\u2603.json"},
      {"a lone byte", "\xff.json", "\uFFFD.json"},
      {"a cut three-byte character", "\xe2\x82-b.json", "\uFFFD-b.json"},
      {"a lone byte then a cut character", "\xff\xe2\x82-b.json", "\uFFFD\uFFFD-b.json"},
      {"a cut character at the end", "s\xc3", "s\uFFFD"},
      {"an overlong form", "\xc0\xaf", "\uFFFD\uFFFD"},
      {"a surrogate", "\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(display_path(c.path), c.shown);
  }
}

}  // namespace
}  // namespace corvanectl
