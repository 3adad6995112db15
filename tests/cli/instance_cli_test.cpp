// Instances that live past their first wait: run --save, then the instance
// commands, through real files.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "corvane_engine/saved_instance.hpp"
#include "json/document.hpp"
#include "test_support/cli_fixture.hpp"
#include "test_support/template_builder.hpp"
#include "test_support/test_keys.hpp"

namespace {

using test_support::adapter_action;
using test_support::approval;
using test_support::TemplateBuilder;
using test_support::timer;

// Reads the whole file as raw bytes, so tests can compare a file before and after a command byte
// for byte. A file that cannot be opened yields an empty string, not an error.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Parses the text as JSON, then as a saved instance. A failed step is recorded with EXPECT, not
// ASSERT, and the read error's message is streamed into the failure report.
corvane_engine::SavedInstance read_saved(const std::string& path) {
  auto document = json::Document::parse(read_text(path));
  EXPECT_TRUE(document.has_value());
  auto saved = corvane_engine::read_saved_instance(document->root());
  EXPECT_TRUE(saved.has_value()) << saved.error().message();
  return *saved;
}

// Collects the reason of each transition in recorded order, so a test can compare the instance's
// whole history as one list of strings.
std::vector<std::string> reasons(const corvane_engine::SavedInstance& saved) {
  std::vector<std::string> out;
  for (const auto& record : saved.instance.transitions) out.push_back(record.reason);
  return out;
}

// The board approves, the change is handed off, someone confirms it, done.
const TemplateBuilder kBoardThenTask =
    TemplateBuilder().step(1, approval(3600)).step(2, adapter_action()).step(3).edge(1, 2).edge(2, 3);

// Each test gets its own directory from the base fixture. This class adds a way to start a fresh
// saved instance and to find the approval it is parked on.
class InstanceCliTest : public test_support::CliTest {
 protected:
  // Starts the template and saves it as run.json.
  std::string started(const TemplateBuilder& builder = kBoardThenTask,
                      const std::string& name = "t.json") {
    // Replacing a saved instance needs --force; this is a new one.
    std::filesystem::remove(path("run.json"));
    // The template goes to `name` and the instance to run.json. Every call therefore replaces the
    // run.json of any earlier call in the same test.
    const auto r = run({"run", write(name, builder.json()), "--save", path("run.json")});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return path("run.json");
  }
  // The last approval in the saved list is the one most recently requested. For kBoardThenTask
  // that is the approval step 1 waits on.
  std::string pending_approval(const std::string& file) {
    return read_saved(file).instance.approvals.back().approval_id.to_string();
  }
};

// Three separate processes (run, approve, complete) carry one instance to its end. The saved file
// is the only state passed between them.
TEST_F(InstanceCliTest, CarriesAnInstanceToItsEndThroughItsFile) {
  const std::string file = started();
  struct stat st{};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // Masking with 0777 drops the file-type bits, so only the permission bits are compared: owner
  // read and write, nothing for anyone else.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(read_saved(file).instance.status, corvane_contracts::InstanceStatus::WaitingForApproval);

  const std::string board = pending_approval(file);
  const auto approved = run({"instance", "approve", file, board, "--by", "alice", "--template", path("t.json")});
  ASSERT_EQ(approved.exit_status, 0) << approved.err;
  // An unsigned template puts the command in development mode, and with no ruleset given the
  // compiled-in default policy is used. Both lines come before the rest of the report.
  EXPECT_TRUE(approved.out.starts_with("policy: ruleset 636f7276-616e-6500-0000-000000000021 v1 (4 rules) "
                                       "\u2014 source: compiled-in default\nmode: development (unsigned template)\n"));
  EXPECT_NE(approved.out.find("status: waiting_for_task\n"), std::string::npos);
  EXPECT_NE(approved.out.find(": approval " + board + " approved by alice\n"), std::string::npos);

  // The task is read from the file only after the approval, because it is created when the flow
  // moves past the adapter step and parks on step 3.
  const std::string task = read_saved(file).instance.tasks.front().task_id.to_string();
  const auto completed =
      run({"--json", "instance", "complete", file, task, "--by", "bob", "--template", path("t.json")});
  ASSERT_EQ(completed.exit_status, 0) << completed.err;
  EXPECT_NE(completed.out.find(R"("status":"completed")"), std::string::npos);

  const corvane_engine::SavedInstance saved = read_saved(file);
  EXPECT_EQ(saved.instance.status, corvane_contracts::InstanceStatus::Completed);
  // Created, started, approval requested, approved, then step 2 queues its action and step 3 opens
  // the manual task, then completion and flow end: seven transitions in all.
  EXPECT_EQ(reasons(saved), (std::vector<std::string>{
                                "created", "started", "approval requested",
                                "approval " + board + " approved by alice", "manual task",
                                "task " + task + " completed by bob", "flow end"}));
  // The single queued action is the one from step 2, the adapter_action step.
  EXPECT_EQ(saved.instance.actions.size(), 1u);
  // One chain across three processes, recomputed here from the file.
  EXPECT_TRUE(corvane_contracts::verify_transition_chain(saved.instance.transitions));
  EXPECT_TRUE(corvane_engine::verify_instance(saved.instance).has_value());

  const auto shown = run({"instance", "show", file});
  ASSERT_EQ(shown.exit_status, 0) << shown.err;
  // show needs no template. It reports the mode and the ruleset that was in force at start, both
  // read from the file.
  EXPECT_TRUE(shown.out.starts_with("mode: development (unsigned template)\nruleset at start: "
                                    "compiled-in default\ninstance "));
  EXPECT_NE(shown.out.find("status: completed\n"), std::string::npos);

  const std::string head = saved.instance.transitions.back().hash.to_string();
  const auto verified = run({"instance", "verify", file, "--template", path("t.json")});
  ASSERT_EQ(verified.exit_status, 0) << verified.err;
  // The count of 7 matches the seven reasons checked above. The chain head is the hash of the last
  // transition, and the template hash is compared against the --template file.
  EXPECT_EQ(verified.out, "instance " + saved.instance.instance_id.to_string() +
                              " verifies: 7 transitions, status completed\nchain head: " + head +
                              "\ntemplate: " + saved.template_hash.to_string() + " (matches)\n");

  // Once the instance is terminal, any further change is refused with exit 1. The message goes to
  // stderr and nothing is printed on stdout.
  const auto again = run({"instance", "approve", file, board, "--by", "carol", "--template", path("t.json")});
  EXPECT_EQ(again.exit_status, 1);
  EXPECT_EQ(again.err, "error: instance is terminal (Completed)\n");
  EXPECT_EQ(again.out, "");
}

// Both approvers are started before either is waited on, so their runs can overlap on the same
// file.
TEST_F(InstanceCliTest, TwoOperatorsApprovingAtOnceOneWinsAndNothingIsLost) {
  const std::string file = started();
  const std::string board = pending_approval(file);
  const auto approve_as = [&](const char* who) {
    // start() returns a running program, unlike run(), which waits for the result.
    return start({"instance", "approve", file, board, "--by", who, "--template", path("t.json")});
  };
  test_support::RunningProgram alice = approve_as("alice");
  test_support::RunningProgram bob = approve_as("bob");
  int won = 0;
  for (test_support::RunningProgram* approver : {&alice, &bob}) {
    const auto r = approver->wait();
    if (r.exit_status == 0) {
      ++won;
    } else {
      EXPECT_EQ(r.exit_status, 1);
      // The loser learns of the other decision from the file, so its message says the approval is
      // already decided.
      EXPECT_EQ(r.err, "error: approval " + board + " already decided\n");
    }
  }
  EXPECT_EQ(won, 1);
  const corvane_engine::SavedInstance saved = read_saved(file);
  std::size_t approvals = 0;
  // The bool adds 0 or 1, counting the transitions whose reason starts with this approval's id.
  // Exactly one decision may be recorded.
  for (const std::string& reason : reasons(saved)) approvals += reason.starts_with("approval " + board);
  EXPECT_EQ(approvals, 1u);
  EXPECT_TRUE(corvane_engine::verify_instance(saved.instance).has_value());
  // No temporary file may be left in the directory by either process, the winner's or the loser's.
  EXPECT_EQ(temporary_files(), std::vector<std::string>{});
}

TEST_F(InstanceCliTest, RefusesADefinitionTheInstanceWasNotStartedFrom) {
  const std::string file = started();
  const std::string before = read_text(file);
  const std::string board = pending_approval(file);
  // A different template, with a single approval step, so its hash differs from the one recorded
  // at start.
  const std::string other = write("other.json", TemplateBuilder().step(1, approval(60)).json());
  const auto r = run({"instance", "approve", file, board, "--by", "a", "--template", other});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(r.err.starts_with("error: definition invalid: the instance was started from template "
                                "blake3:"))
      << r.err;
  EXPECT_EQ(r.out, "");
  // The refused approval must leave the instance file byte-identical.
  EXPECT_EQ(read_text(file), before);
  const auto verified = run({"instance", "verify", file, "--template", other});
  EXPECT_EQ(verified.exit_status, 1);
  // verify gives the same message as approve, so both commands check the template in the same way.
  EXPECT_EQ(verified.err, r.err);
}

// Without --template there is nothing for a publisher key to check.
TEST_F(InstanceCliTest, VerifyTakesPublisherOptionsOnlyWithATemplate) {
  const std::string file = started();
  for (const char* option : {"--publisher-key", "--publisher-trust-store"}) {
    // The key path does not exist. The refusal still names only the missing --template, so the
    // option check comes before any file is read. Exit 2 marks a usage error, apart from the exit
    // 1 of refusals.
    const auto r = run({"instance", "verify", file, option, path("no-such-file")});
    EXPECT_EQ(r.exit_status, 2) << option;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with(std::string("error: ") + option + " requires --template\n"))
        << r.err;
  }
}

TEST_F(InstanceCliTest, AProductionInstanceTakesOnlyItsSignedBundle) {
  // The same seed file serves as --key-file to sign and as --publisher-key when running and
  // resuming.
  const std::string seed = write("seed.hex", std::string(test_support::kRfc8032Test1Seed));
  const std::string plain = write("t.json", kBoardThenTask.json());
  ASSERT_EQ(run({"sign", plain, "--key-file", seed, "--out", path("b.json")}).exit_status, 0);
  const auto started_run =
      run({"run", path("b.json"), "--publisher-key", seed, "--save", path("run.json")});
  ASSERT_EQ(started_run.exit_status, 0) << started_run.err;
  const std::string file = path("run.json");
  const corvane_engine::SavedInstance saved = read_saved(file);
  EXPECT_EQ(saved.mode, corvane_engine::LoadMode::Production);
  // The instance records the publisher as the hex fingerprint of the verifying key derived from
  // the test seed.
  EXPECT_EQ(saved.publisher,
            test_support::signing_key(std::string(test_support::kRfc8032Test1Seed))
                .verifying_key()
                .fingerprint()
                .to_hex());
  const std::string board = pending_approval(file);

  // The unsigned template has the same flow, but a production instance rejects anything that is
  // not a signed bundle.
  const auto with_plain = run({"instance", "approve", file, board, "--by", "a", "--template", plain});
  EXPECT_EQ(with_plain.exit_status, 1);
  EXPECT_EQ(with_plain.err, "error: bundle rejected: production mode accepts only signed bundles\n");

  const auto with_bundle = run({"instance", "approve", file, board, "--by", "a", "--template",
                                path("b.json"), "--publisher-key", seed});
  ASSERT_EQ(with_bundle.exit_status, 0) << with_bundle.err;
  EXPECT_NE(with_bundle.out.find("\nmode: production (signed bundle)\n"), std::string::npos);
}

TEST_F(InstanceCliTest, EachRefusalIsOneLineAndLeavesTheFileAsItWas) {
  // started() always writes run.json, so the timer instance is copied to timed-run.json before the
  // second started() call replaces it.
  const std::string timed_copy =
      write("timed-run.json", read_text(started(TemplateBuilder().step(1, timer(3600)), "timed.json")));
  const std::string file = started();
  const std::string board = pending_approval(file);
  const std::string t = path("t.json");
  // The quoted token "approval requested" is 18 letters plus 2 quotes, which is the 20 characters
  // replaced. It is the third transition, reported as transition 2, so transitions are counted
  // from zero.
  const std::string tampered = write("tampered.json", [&] {
    std::string text = read_text(file);
    text.replace(text.find("\"approval requested\""), 20, "\"approval waived\"");
    return text;
  }());
  // Points the instance at step 3 while its open approval belongs to step 1. The error names that
  // mismatch.
  const std::string moved = write("moved.json", [&] {
    std::string text = read_text(file);
    const std::string current = "\"current_step\": \"" + test_support::step_id(1) + "\"";
    text.replace(text.find(current), current.size(),
                 "\"current_step\": \"" + test_support::step_id(3) + "\"");
    return text;
  }());
  // A well-formed id that matches no approval and no task, so the error is about the id being
  // unknown, not about its form.
  const std::string unknown = "00000000-0000-4000-8000-0000000000ff";
  // A pipe can be read once, never rewritten.
  const std::string pipe = path("pipe.json");
  // Opening a FIFO for reading waits for a writer, and this test never provides one. The command
  // must therefore refuse it from its file type.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const struct {
    const char* label;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"an edited reason", {"instance", "verify", tampered},
       "error: instance does not verify: transition 2 does not match its hash\n"},
      {"an edited reason, resumed", {"instance", "approve", tampered, board, "--by", "a", "--template", t},
       "error: instance does not verify: transition 2 does not match its hash\n"},
      {"an edited reason, shown", {"instance", "show", tampered},
       "error: instance does not verify: transition 2 does not match its hash\n"},
      {"a current step moved by hand, shown", {"instance", "show", moved},
       "error: instance does not verify: its current step is " + test_support::step_id(3) +
           ", but the approval " + board + " it waits on is for step " + test_support::step_id(1) +
           "\n"},
      {"a current step moved by hand, resumed",
       {"instance", "approve", moved, board, "--by", "a", "--template", t},
       "error: instance does not verify: its current step is " + test_support::step_id(3) +
           ", but the approval " + board + " it waits on is for step " + test_support::step_id(1) +
           "\n"},
      {"an unknown approval", {"instance", "approve", file, unknown, "--by", "a", "--template", t},
       "error: unknown approval " + unknown + "\n"},
      {"no id", {"instance", "reject", file, "board", "--by", "a", "--template", t},
       "error: APPROVAL_ID 'board' is not an id: invalid length: expected 32, 36, 38 or 45 "
       "characters, found 5\n"},
      {"an unknown task", {"instance", "complete", file, unknown, "--by", "a", "--template", t},
       "error: unknown task " + unknown + "\n"},
      {"nobody", {"instance", "approve", file, board, "--by", "", "--template", t},
       "error: --by must name who acts\n"},
      {"a timer not yet due", {"instance", "fire-timer", timed_copy, "--template", path("timed.json")},
       "error: timer not due until "},
      {"no instance file", {"instance", "show", t},
       "error: instance parse: missing field `mode` at line 1 column 1\n"},
      {"a pipe to change", {"instance", "cancel", pipe, "--by", "a"},
       "error: " + pipe + ": not a regular file\n"},
      {"a missing file", {"instance", "show", path("none.json")},
       "error: " + path("none.json") + ": No such file or directory\n"},
  };
  // Every case must exit with 1, print one line on stderr and nothing on stdout, and leave
  // run.json as it was. Only a prefix is compared, so the timer case's due time can vary.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Read again for each case, so one case's effect on the file is not hidden by the next.
    const std::string before = read_text(file);
    const auto r = run(c.args);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_text(file), before);
  }
}

TEST_F(InstanceCliTest, RejectingFailsTheInstanceAndCancellingEndsIt) {
  std::string file = started();
  // A rejection ends the flow as failed. It is reported with exit status 2 and the failed status
  // on stdout, not as an error with exit 1.
  const auto rejected = run({"instance", "reject", file, pending_approval(file), "--by", "alice",
                             "--template", path("t.json")});
  EXPECT_EQ(rejected.exit_status, 2) << rejected.err;
  EXPECT_NE(rejected.out.find("status: failed\n"), std::string::npos);

  // A second started() call replaces run.json with a fresh instance parked on its approval, which
  // is then cancelled.
  file = started();
  const auto cancelled =
      run({"instance", "cancel", file, "--by", "bob", "--reason", "wrong window"});
  ASSERT_EQ(cancelled.exit_status, 0) << cancelled.err;
  const corvane_engine::SavedInstance saved = read_saved(file);
  EXPECT_EQ(saved.instance.status, corvane_contracts::InstanceStatus::Cancelled);
  // Cancelling the instance also marks its pending approval as cancelled.
  EXPECT_EQ(saved.instance.approvals.front().decision, corvane_contracts::ApprovalDecision::Cancelled);
  const std::vector<std::string> all = reasons(saved);
  EXPECT_EQ(std::vector<std::string>(all.end() - 2, all.end()),
            (std::vector<std::string>{"cancel requested by bob", "cancelled by bob: wrong window"}));
  // verify without --template checks only the file's own chain and state.
  EXPECT_EQ(run({"instance", "verify", file}).exit_status, 0);
}

TEST_F(InstanceCliTest, ATimerFiresOnceDue) {
  const std::string file = started(TemplateBuilder().step(1, timer(1)).step(2).edge(1, 2));
  // Whole seconds: one second after the park may still be the same second's
  // end, so wait two.
  sleep(2);
  const auto fired = run({"instance", "fire-timer", file, "--template", path("t.json")});
  ASSERT_EQ(fired.exit_status, 0) << fired.err;
  // The timer transition comes first, then the flow reaches step 2, which opens a manual task.
  const std::vector<std::string> all = reasons(read_saved(file));
  EXPECT_EQ(std::vector<std::string>(all.end() - 2, all.end()),
            (std::vector<std::string>{"timer fired", "manual task"}));
}

// Every regular file of the directory but the lock files, by name.
std::map<std::string, std::string> files_in(const std::filesystem::path& directory) {
  // Maps each file name to its content, so two snapshots show any file created, removed or
  // rewritten. Lock files are left out of the comparison.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && !name.ends_with(".lock")) {
      files[name] = read_text(entry.path().string());
    }
  }
  return files;
}

TEST_F(InstanceCliTest, OutputsNeverReplaceAFileTheyWereNotMeantFor) {
  const std::string file = started();
  const std::string t = path("t.json");
  // Placeholder inputs whose known content would reveal any overwrite.
  for (const char* name : {"s.hex", "b.json", "p.json", "r.json", "ts.json", "pin.json"}) {
    write(name, "keep me\n");
  }
  // The link's target is relative, so it resolves inside the test directory. The expected error
  // names the link as the output and s.hex as the input, so sameness is judged by the file
  // reached, not by the name.
  ASSERT_EQ(symlink("s.hex", path("link.hex").c_str()), 0);
  const auto same = [](const std::string& out, const std::string& input) {
    return "error: " + out + ": is the same file as input " + input + "\n";
  };
  // A key in hex, given to --add in the trust-key cases.
  const std::string public_key = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
  const struct {
    const char* label;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"run over its template", {"run", t, "--save", t}, same(t, t)},
      {"run over its publisher key",
       {"run", path("b.json"), "--publisher-key", path("s.hex"), "--save", path("s.hex")},
       same(path("s.hex"), path("s.hex"))},
      {"run over its publisher key through a link",
       {"run", path("b.json"), "--publisher-key", path("s.hex"), "--save", path("link.hex")},
       same(path("link.hex"), path("s.hex"))},
      {"run over its publisher trust store",
       {"run", path("b.json"), "--publisher-trust-store", path("p.json"), "--save", path("p.json")},
       same(path("p.json"), path("p.json"))},
      {"run over its ruleset",
       {"run", t, "--ruleset", path("r.json"), "--trust-store", path("ts.json"), "--save",
        path("r.json")},
       same(path("r.json"), path("r.json"))},
      {"run over its trust store",
       {"run", t, "--ruleset", path("r.json"), "--trust-store", path("ts.json"), "--save",
        path("ts.json")},
       same(path("ts.json"), path("ts.json"))},
      {"run over its policy service pin",
       {"run", path("b.json"), "--publisher-trust-store", path("p.json"), "--policy-service-url",
        "http://127.0.0.1:9", "--policy-service-pin", path("pin.json"), "--save", path("pin.json")},
       same(path("pin.json"), path("pin.json"))},
      {"an instance change over its ruleset",
       {"instance", "fire-timer", file, "--template", t, "--ruleset", file, "--trust-store",
        path("ts.json")},
       same(file, file)},
      {"run over a saved instance", {"run", t, "--save", file},
       "error: " + file + ": holds a saved instance; give --force to replace it\n"},
      {"trust-key over an instance file",
       {"policy", "trust-key", "--trust-store", file, "--add", public_key},
       "error: " + file + " is not a trust store: it holds members but no `trusted_keys`\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The whole directory is compared, so a refusal may neither rewrite an input nor leave a new
    // file beside it.
    const auto before = files_in(dir_.path());
    const auto r = run(c.args);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(files_in(dir_.path()), before);
  }

  // What stays allowed: a saved instance replaced when asked to, and a store
  // that is `{}` filled.
  const std::string old_id = read_saved(file).instance.instance_id.to_string();
  // With --force the saved instance is replaced by a new one, which gets a different instance id.
  const auto forced = run({"run", t, "--save", file, "--force"});
  ASSERT_EQ(forced.exit_status, 0) << forced.err;
  EXPECT_NE(read_saved(file).instance.instance_id.to_string(), old_id);
  // An empty JSON object is accepted as a trust store and filled with the key.
  const std::string empty = write("empty.json", "{}");
  const auto trusted = run({"policy", "trust-key", "--trust-store", empty, "--add", public_key});
  ASSERT_EQ(trusted.exit_status, 0) << trusted.err;
  EXPECT_NE(read_text(empty).find(public_key), std::string::npos);
}

// A change is written by renaming a new file over the old: a second hard link
// would keep the old state under its name, and a file its owner made
// read-only is not the command's to replace.
TEST_F(InstanceCliTest, AnInstanceFileWithTwoNamesOrNoWritePermissionIsNotChanged) {
  const struct {
    const char* label;
    void (*prepare)(const std::string& file);
    std::string err;
    // The first case is refused even with --force (exit 1); the second is replaced (exit 0).
    int forced_save_status;  // of run --save --force over the file
  } cases[] = {
      {"a second hard link",
       [](const std::string& file) { ASSERT_EQ(link(file.c_str(), (file + "2").c_str()), 0); },
       ": the instance file has 2 hard links; a change would leave the other names behind, so "
       "it needs exactly one\n",
       1},
      {"read-only", [](const std::string& file) { ASSERT_EQ(chmod(file.c_str(), 0400), 0); },
       ": the instance file is read-only (its owner may not write it)\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Drops the second link left by the hard-link case, so each case starts from a file with one
    // name.
    std::filesystem::remove(path("run.json2"));
    const std::string file = started();
    c.prepare(file);
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    const std::string text = read_text(file);
    const auto r = run({"instance", "approve", file, pending_approval(file), "--by", "alice",
                        "--template", path("t.json")});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "error: " + file + c.err);
    struct stat after {};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    // An unchanged inode shows the file was not replaced by a rename, and an unchanged mode shows
    // it was not made writable.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(read_text(file), text);
    // Forced, run --save may replace a read-only file, never split its names.
    const auto forced = run({"run", path("t.json"), "--save", file, "--force"});
    EXPECT_EQ(forced.exit_status, c.forced_save_status) << forced.err;
    if (c.forced_save_status != 0) {
      EXPECT_EQ(forced.err, "error: " + file + c.err);
    }
    // Returns the file to the mode started() gives it, before the next case or cleanup.
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  }
}

// Through a symbolic link the change is written to the link's target, so that
// is where the lock must be: a lock beside each name would let an approval
// through one name and a rejection through the other both win.
TEST_F(InstanceCliTest, AChangeThroughASymbolicLinkLocksTheFileItNames) {
  const std::string file = started();
  // The link holds the relative name run.json, so it points at the instance file in the same
  // directory.
  ASSERT_EQ(symlink("run.json", path("link.json").c_str()), 0);
  const auto r = run({"instance", "cancel", path("link.json"), "--by", "bob"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  // The lock is taken beside the resolved target, never beside the link's own name.
  EXPECT_TRUE(std::filesystem::exists(file + ".lock"));
  EXPECT_FALSE(std::filesystem::exists(path("link.json.lock")));
  EXPECT_EQ(read_saved(file).instance.status, corvane_contracts::InstanceStatus::Cancelled);
}

// A retry after a lost report would find the change already made: the exit
// status and one line say that it was saved.
TEST_F(InstanceCliTest, AReportLostAfterASavedChangeSaysTheChangeWasSaved) {
  const std::string file = started();
  const std::string board = pending_approval(file);
  const struct {
    const char* label;
    std::string line;
  } cases[] = {
      {"an approval", "\"$0\" instance approve \"$1\" \"$2\" --by alice --template \"$3\" >/dev/full"},
      {"a saved run", "\"$0\" run \"$3\" --save \"$1.new\" >/dev/full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto r = test_support::run_program(
        "/bin/sh", {"-c", c.line, CORVANECTL_PATH, file, board, path("t.json")});
    // Exit status 3 marks a saved change whose report was lost, apart from exit 1 for a change
    // that was not made.
    EXPECT_EQ(r.exit_status, 3);
    EXPECT_EQ(r.err, "error: the change was saved, but its report could not be written\n");
  }
  // The approval went through despite the lost report, so the instance now waits on its task.
  EXPECT_EQ(read_saved(file).instance.status, corvane_contracts::InstanceStatus::WaitingForTask);
  // The saved run wrote its new file before the report failed, and that instance waits on its
  // approval.
  EXPECT_EQ(read_saved(file + ".new").instance.status,
            corvane_contracts::InstanceStatus::WaitingForApproval);
  // A report that fails with nothing saved stays an error.
  const auto unsaved = test_support::run_program(
      "/bin/sh", {"-c", "\"$0\" instance show \"$1\" >/dev/full", CORVANECTL_PATH, file});
  // show saves nothing, so its failed write is an ordinary error with exit 1 and the system's
  // message.
  EXPECT_EQ(unsaved.exit_status, 1);
  EXPECT_EQ(unsaved.err, "error: standard output: No space left on device\n");
}

}  // namespace
