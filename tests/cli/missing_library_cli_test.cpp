// The program without libsodium: the commands that need it fail with one
// error line that names the package to install, and the others still run.

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

#include "test_support/cli_fixture.hpp"

namespace {

using test_support::CliTest;
using test_support::RunResult;

class MissingLibraryCliTest : public CliTest {
 protected:
  // Runs the program with an empty file mounted over libsodium, in a mount
  // namespace of its own, so the dynamic loader finds no library in it.
  RunResult run_without_sodium(const std::vector<std::string>& args) const {
    // The shell mounts over the library, then becomes the program.
    const std::string script = "mount --bind /dev/null \"$1\" || exit 99; shift; exec \"$@\"";
    std::vector<std::string> line = {"--mount", "sh", "-c", script, "sh", sodium_file()};
    line.push_back(CORVANECTL_PATH);
    line.insert(line.end(), args.begin(), args.end());
    return test_support::run_program("/usr/bin/unshare", line, dir_.path().string());
  }

  // Where the dynamic loader finds libsodium on this machine.
  static std::string sodium_file() {
    void* library = ::dlopen("libsodium.so.23", RTLD_NOW | RTLD_LOCAL);
    link_map* map = nullptr;
    if (library == nullptr || ::dlinfo(library, RTLD_DI_LINKMAP, &map) != 0) return "";
    return map->l_name;
  }
};

TEST_F(MissingLibraryCliTest, OnlyTheCommandsThatNeedItFailAndTheyNameThePackage) {
  // Making a mount namespace takes a privilege the test may not have.
  const RunResult probe = run_without_sodium({"--version"});
  if (probe.exit_status != 0) GTEST_SKIP() << "no mount namespace: " << probe.err;

  const std::string example = CliTest::example("change-rollout.json");
  const struct {
    std::vector<std::string> args;
    int exit_status;
  } cases[] = {
      {{"validate", example}, 0},
      {{"simulate", example}, 0},
      {{"keygen", "seed.hex"}, 1},
      {{"run", example}, 1},
      {{"--passphrase", "pw", "policy", "keygen", "--out", "key.json"}, 1},
      // Whether a key lies in the prime-order group is the library's to say.
      {{"policy", "trust-key", "--trust-store", "trust.json", "--add",
        "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const RunResult r = run_without_sodium(c.args);
    EXPECT_EQ(r.exit_status, c.exit_status) << r.err;
    if (c.exit_status == 0) continue;
    EXPECT_EQ(r.out, "");
    // The loader's reason names the file it found, whose path depends on the
    // platform.
    EXPECT_TRUE(r.err.starts_with("error: cannot use libsodium.so.23: ")) << r.err;
    EXPECT_TRUE(r.err.ends_with(
        "libsodium.so.23: file too short (on Debian, install the package libsodium23)\n"))
        << r.err;
  }
}

}  // namespace
