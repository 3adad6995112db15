// The command-line surface: help, version, usage errors, global options,
// environment fallbacks and the shared output rules.

#include "test_support/cli_fixture.hpp"

namespace {

using test_support::CliTest;

TEST_F(CliTest, HelpAndVersionExitZero) {
  const auto help = run({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_NE(help.out.find("Corvane workflow templates and bundles"), std::string::npos);
  for (const char* command : {"validate", "sign", "verify", "simulate", "run", "keygen", "policy"}) {
    EXPECT_NE(help.out.find(command), std::string::npos) << command;
  }

  const auto version = run({"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_NE(version.out.find("0.1.0"), std::string::npos) << version.out;

  const auto command_help = run({"policy", "sign", "--help"});
  EXPECT_EQ(command_help.exit_status, 0);
  EXPECT_NE(command_help.out.find("--signing-key"), std::string::npos);
}

TEST_F(CliTest, NothingToDoShowsThatLevelsHelpAndExitsTwo) {
  const auto bare = run({});
  EXPECT_EQ(bare.exit_status, 2);
  EXPECT_EQ(bare.out, "");
  EXPECT_NE(bare.err.find("Corvane workflow templates and bundles"), std::string::npos);

  const auto policy = run({"policy"});
  EXPECT_EQ(policy.exit_status, 2);
  EXPECT_NE(policy.err.find("list-trust"), std::string::npos) << policy.err;
}

TEST_F(CliTest, NothingToDoShowsTheSameHelpAsTheHelpSwitch) {
  const struct {
    std::vector<std::string> bare;
    std::vector<std::string> asking;
  } cases[] = {
      {{}, {"--help"}},
      {{"policy"}, {"policy", "--help"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asking[0]);
    const auto bare = run(c.bare);
    const auto asking = run(c.asking);
    EXPECT_EQ(asking.exit_status, 0);
    EXPECT_EQ(bare.err, asking.out);
  }
}

TEST_F(CliTest, RunShowsItsLongAboutInItsOwnHelpOnly) {
  const std::string short_about = "Start an instance and run it through the engine for real";
  const std::string long_about =
      "Start an instance and run it through the engine for real.\n\nUnlike `simulate`, this "
      "enters every step: `PolicyCheck` steps are evaluated against the ruleset in force, "
      "high-risk steps park the instance at `waiting_for_approval`, and adapter actions are "
      "queued (not executed \u2014 execution belongs to a worker that does not exist yet).\n";

  const auto own = run({"run", "--help"});
  EXPECT_EQ(own.exit_status, 0);
  EXPECT_TRUE(own.out.starts_with(long_about + "Usage: corvanectl run ")) << own.out;

  const auto listing = run({"--help"});
  EXPECT_NE(listing.out.find(" " + short_about + "\n"), std::string::npos) << listing.out;
  EXPECT_EQ(listing.out.find("Unlike `simulate`"), std::string::npos) << listing.out;
}

TEST_F(CliTest, UsageErrorsExitTwoWithoutRunningAnything) {
  const std::vector<std::vector<std::string>> cases = {
      {"keygen"},                          // missing positional OUT
      {"policy", "keygen"},                // missing --out
      {"run", "t.json", "--fact"},         // option without its value
      {"frobnicate"},                      // unknown command
      {"validate", "t.json", "--bogus"},   // unknown option
      {"--json"},                          // options but no command
      {"sign", "t.json", "--out", "b.json"},  // missing --key-file
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.empty() ? "" : args[0]);
    const auto r = run(args);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err, "");
  }
}

TEST_F(CliTest, TextsMustBeUtf8ButPathsNeedNotBe) {
  const auto bad_title = run({"run", "t.json", "--title", "\xff"});
  EXPECT_EQ(bad_title.exit_status, 2);
  EXPECT_EQ(bad_title.out, "");

  const auto bad_path = run({"validate", "\xff.json"});
  EXPECT_EQ(bad_path.exit_status, 1);
  EXPECT_EQ(bad_path.err, "error: \xff.json: No such file or directory\n");
}

TEST_F(CliTest, JsonSwitchWorksBeforeAndAfterTheCommand) {
  const std::string t = example("change-rollout.json");
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--json", "validate", t}, {"validate", t, "--json"}, {"validate", "--json", t}}) {
    const auto r = run(args);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "{\"valid\":true}\n");
  }
}

TEST_F(CliTest, PassphraseWorksBeforeAndAfterTheCommand) {
  // Without a passphrase the command stops before reading its input; with one
  // in either place it goes on to the (missing) input file.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--passphrase", "p", "policy", "sign", "--in", "r", "--signing-key", "k", "--out", "o"},
           {"policy", "sign", "--in", "r", "--signing-key", "k", "--out", "o", "--passphrase", "p"},
           {"policy", "--passphrase", "p", "sign", "--in", "r", "--signing-key", "k", "--out", "o"}}) {
    const auto r = run(args);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "error: r: No such file or directory\n");
  }
}

TEST_F(CliTest, ClosedStandardOutputIsAnErrorNotASilentSuccess) {
  // /dev/full accepts the open but fails every write.
  const auto r = test_support::run_program(
      "/bin/sh", {"-c", std::string("\"$0\" validate \"$1\" >/dev/full"), CORVANECTL_PATH,
                  example("change-rollout.json")});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "error: standard output: No space left on device\n");
}

}  // namespace
