// The command-line surface: help, version, usage errors, global options,
// environment fallbacks and the shared output rules.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "test_support/cli_fixture.hpp"
#include "test_support/template_builder.hpp"
#include "test_support/test_keys.hpp"

namespace {

using test_support::CliTest;

TEST_F(CliTest, HelpAndVersionExitZero) {
  const auto help = run({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_NE(help.out.find("Corvane workflow templates and bundles"), std::string::npos);
  for (const char* command : {"validate", "lint", "sign", "verify", "simulate", "run", "keygen", "policy"}) {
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
  EXPECT_EQ(bad_path.err, "error: \\u{fffd}.json: No such file or directory\n");
}

// A path is an outside text like any other: a line break, an escape sequence,
// a C1 control or a direction override in it shows escaped wherever a line of
// output or an error names it, and the file is still the one asked for.
TEST_F(CliTest, EveryPrintedPathShowsEscaped) {
  const std::string hostile = "a\nerror: forged\x1b[2J\u009b\u202e";
  const std::string shown = "a\\nerror: forged\\u{1b}[2J\\u{9b}\\u{202e}";
  const std::string key = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
  const std::string seed = write("k.hex", std::string(test_support::kRfc8032Test1Seed));
  const std::string t = write("t.json", test_support::TemplateBuilder().step(1).json());
  const struct {
    const char* label;
    std::vector<std::string> args;
    int exit_status;
    std::string out;
    std::string err;
  } cases[] = {
      {"missing template", {"validate", hostile}, 1, "",
       "error: " + shown + ": No such file or directory\n"},
      {"bundle written", {"sign", t, "--key-file", seed, "--out", hostile}, 0,
       "signed bundle written to " + shown + "\n", ""},
      {"seed written", {"keygen", hostile + ".seed"}, 0,
       "seed written to " + shown + ".seed (0600)\n", ""},
      {"key trusted", {"policy", "trust-key", "--trust-store", hostile + ".ts", "--add", key}, 0,
       shown + ".ts now trusts 1 key(s) for ruleset signing\n", ""},
      {"empty trust store listed", {"policy", "list-trust", "--trust-store", hostile + ".none"}, 0,
       shown + ".none trusts no keys \u2014 every signed ruleset will be refused\n", ""},
      {"missing ruleset", {"run", t, "--ruleset", hostile + ".r", "--trust-store", "ts.json"}, 1,
       "", "error: " + shown + ".r: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto r = run(c.args);
    EXPECT_EQ(r.exit_status, c.exit_status) << r.err;
    if (c.exit_status == 0) {
      EXPECT_TRUE(r.out.starts_with(c.out)) << r.out;
    } else {
      EXPECT_EQ(r.out, c.out);
    }
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_TRUE(std::filesystem::exists(path(hostile)));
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
  // /dev/full accepts the open but fails every write. Help and version are
  // output like any result; the help shown for a line with nothing to do goes
  // to standard error, whose failure cannot be reported, only exited with.
  const std::string no_space = "error: standard output: No space left on device\n";
  const struct {
    std::string line;
    std::string err;
  } cases[] = {
      {"\"$0\" validate \"$1\" >/dev/full", no_space},
      {"\"$0\" --help >/dev/full", no_space},
      {"\"$0\" --version >/dev/full", no_space},
      {"\"$0\" policy sign --help >/dev/full", no_space},
      {"\"$0\" 2>/dev/full", ""},
      {"\"$0\" policy 2>/dev/full", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto r = test_support::run_program(
        "/bin/sh", {"-c", c.line, CORVANECTL_PATH, example("change-rollout.json")});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(CliTest, UsageErrorsNameOptionsButNeverRepeatAValue) {
  // A mistyped option name leaves its value a stray word; values may be
  // secrets, so no usage error shows one.
  const std::string secret = "S3cr3t";
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"validate", "t.json", "--pasphrase", secret}, "error: unrecognised option --pasphrase"},
      {{"validate", "t.json", "--pasphrase=" + secret}, "error: unrecognised option --pasphrase"},
      {{"validate", "t.json", "-p" + secret}, "error: unrecognised option -p"},
      {{"--pasphrase", secret, "policy", "keygen"}, "error: unrecognised option --pasphrase"},
      {{"--pasphrase", secret}, "error: unrecognised option --pasphrase"},
      {{"validate", "t.json", "--pass\x1b[2J=" + secret},
       "error: unrecognised option --pass\\u{1b}[2J"},
      {{"--pasphrase", secret, "run", "t.json", "--tittle", secret},
       "error: unrecognised options --pasphrase, --tittle"},
      {{"validate", "t.json", secret}, "error: unexpected argument"},
      {{secret}, "error: unknown command"},
      {{"run", "t.json", "--title", "A", "--title", secret},
       "error: --title: At Most 1 required but received 2"},
      {{"--json=" + secret, "validate", "t.json"},
       "error: json was given a disallowed flag override"},
      {{"--version=" + secret}, "error: invalid command line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const auto r = run(c.args);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.error + "\nRun with --help for more information.\n");
    EXPECT_EQ(r.err.find(secret), std::string::npos);
  }
}

TEST_F(CliTest, AMisspeltCommandGetsTheClosestOneSuggested) {
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"validat", "t.json"}, "error: unknown command; did you mean validate?"},
      {{"policy", "trustkey", "--add", "k"}, "error: unknown command; did you mean trust-key?"},
      {{"--json", "smiulate", "t.json"}, "error: unknown command; did you mean simulate?"},
      {{"frobnicate"}, "error: unknown command"},
      {{"--json"}, "error: A subcommand is required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const auto r = run(c.args);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.error + "\nRun with --help for more information.\n");
  }
}

// A trust store, a seed or a sealed key must be a regular file: a FIFO with no
// writer is refused at once instead of holding the command forever, and a
// device is refused like it. Each run has a time limit, so a command that
// waits fails the test instead of hanging it.
TEST_F(CliTest, KeyFilesAndTrustStoresMustBeRegularFiles) {
  const std::string fifo = path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A device, through a link in the test's directory, so that the trust
  // store's lock file stays there too.
  const std::string device = path("zero");
  std::filesystem::create_symlink("/dev/zero", device);
  const std::string flow = write("t.json", test_support::TemplateBuilder().step(1).json());
  const std::string seed = write("seed.hex", std::string(test_support::kRfc8032Test1Seed));
  const std::string ruleset = example("rulesets/change-window.json");
  const auto made = run({"--passphrase", "pw", "policy", "keygen", "--out", "k.json"});
  ASSERT_EQ(made.exit_status, 0) << made.err;
  const auto signed_ruleset = run({"--passphrase", "pw", "policy", "sign", "--in", ruleset,
                                   "--signing-key", "k.json", "--out", "s.json"});
  ASSERT_EQ(signed_ruleset.exit_status, 0) << signed_ruleset.err;
  const auto bundle = run({"sign", flow, "--key-file", seed, "--out", "b.json"});
  ASSERT_EQ(bundle.exit_status, 0) << bundle.err;
  const std::string key = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";

  // "{}" stands for the path that is not a regular file.
  const struct {
    const char* label;
    std::vector<std::string> args;
  } cases[] = {
      {"trust store added to", {"policy", "trust-key", "--trust-store", "{}", "--add", key}},
      {"trust store listed", {"policy", "list-trust", "--trust-store", "{}"}},
      {"trust store of a run", {"run", flow, "--ruleset", "s.json", "--trust-store", "{}"}},
      {"seed to sign with", {"sign", flow, "--key-file", "{}", "--out", "out.json"}},
      {"seed to verify with", {"verify", "b.json", "--key-file", "{}"}},
      {"publisher seed of a run", {"run", "b.json", "--publisher-key", "{}"}},
      {"sealed signing key",
       {"--passphrase", "pw", "policy", "sign", "--in", ruleset, "--signing-key", "{}", "--out",
        "out.json"}},
  };
  for (const auto& c : cases) {
    for (const std::string& where : {fifo, device}) {
      SCOPED_TRACE(std::string(c.label) + " at " + where);
      std::vector<std::string> args = c.args;
      std::replace(args.begin(), args.end(), std::string("{}"), where);
      const auto r = start(args).wait(std::chrono::seconds(20));
      EXPECT_FALSE(r.timed_out);
      EXPECT_EQ(r.exit_status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "error: " + where + ": not a regular file\n");
      EXPECT_FALSE(std::filesystem::exists(path("out.json")));
      EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    }
  }
}

// Templates and rulesets are documents, not keys: they may still come from a
// pipe.
TEST_F(CliTest, DocumentsMayComeFromAPipe) {
  const std::string flow = write("t.json", test_support::TemplateBuilder().step(1).json());
  const struct {
    const char* line;
    std::string out;
  } cases[] = {
      {"cat \"$1\" | \"$0\" validate /dev/stdin", "template is valid\n"},
      {"cat \"$1\" | \"$0\" simulate /dev/stdin",
       "simulated 1 steps \u2014 0 adapter actions would queue, 0 approval gates; nothing "
       "executed\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto r = test_support::run_program("/bin/sh", {"-c", c.line, CORVANECTL_PATH, flow});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

}  // namespace
