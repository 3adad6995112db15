#include "files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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
    auto read_back = read_file(dir.file(c.path));
    ASSERT_TRUE(read_back.has_value()) << read_back.error().message();
    EXPECT_EQ(*read_back, kBytes);
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  }
}

TEST(WriteFileTest, FailuresNameThePathAndLeaveNothingBehind) {
  const struct {
    const char* label;
    std::vector<Entry> before;
    std::string path;
    std::string reason;
  } cases[] = {
      {"a directory", {a_directory("out")}, "out", "Is a directory"},
      {"a missing directory", {}, "absent/out.json", "No such file or directory"},
      {"a link into a missing directory",
       {a_link("out.json", "absent/out.json")},
       "out.json",
       "No such file or directory"},
      {"links in a loop",
       {a_link("a.json", "b.json"), a_link("b.json", "a.json")},
       "a.json",
       "Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    for (const FileMode mode : {FileMode::Keep, FileMode::Secret}) {
      const TempDir dir;
      create(dir, c.before);
      const std::string path = dir.file(c.path);
      auto written = write_file(path, kBytes, mode);
      ASSERT_FALSE(written.has_value());
      EXPECT_EQ(written.error().message(), path + ": " + c.reason);
      EXPECT_EQ(written.error().system_text(), c.reason);
      EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
      if (fs::is_directory(fs::symlink_status(path))) {
        EXPECT_TRUE(fs::is_empty(path));
      }
    }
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
    auto read = read_file(dir.write("in.json", content));
    ASSERT_TRUE(read.has_value()) << read.error().message();
    EXPECT_EQ(*read, content);
  }

  const std::string missing = dir.file("absent.json");
  auto absent = read_file(missing);
  ASSERT_FALSE(absent.has_value());
  EXPECT_EQ(absent.error().message(), missing + ": No such file or directory");

  auto directory = read_file(dir.path().string());
  ASSERT_FALSE(directory.has_value());
  EXPECT_EQ(directory.error().message(), dir.path().string() + ": Is a directory");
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
