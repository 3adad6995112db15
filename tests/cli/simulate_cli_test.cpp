// corvanectl simulate, end to end.

#include <map>
#include <string>
#include <vector>

#include "test_support/cli_fixture.hpp"
#include "test_support/template_builder.hpp"

namespace {

using test_support::adapter_action;
using test_support::approval;
using test_support::CliTest;
using test_support::TemplateBuilder;

// Each case must exit 0, print its line exactly and leave stderr empty. The --json flag works both
// before and after the command.
TEST_F(CliTest, SimulatePrintsTheCounts) {
  // A single manual task at "standard" counts as 1 step, with 0 queued actions and 0 gates.
  const std::string one = write("one.json", TemplateBuilder().step(1, test_support::manual_task(), "standard").json());
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"simulate", one},
       "simulated 1 steps \u2014 0 adapter actions would queue, 0 approval gates; nothing executed\n"},
      {{"--json", "simulate", one}, "{\"steps\":1,\"would_queue_actions\":0,\"approval_gates\":0}\n"},
      {{"simulate", one, "--json"}, "{\"steps\":1,\"would_queue_actions\":0,\"approval_gates\":0}\n"},
      // A draft simulates: development mode does not look at the status.
      {{"simulate", write("draft.json", TemplateBuilder().status("draft").step(1, adapter_action(), "high")
                                            .step(2, approval(60)).edge(1, 2).json())},
       "simulated 2 steps \u2014 1 adapter actions would queue, 2 approval gates; nothing executed\n"},
      {{"--json", "simulate", example("change-rollout.json")},
       "{\"steps\":10,\"would_queue_actions\":5,\"approval_gates\":3}\n"},
  };
  // In the draft case, the "high" adapter action and the approval step together give 2 approval
  // gates, where the standard manual task gave none.
  for (const auto& c : cases) {
    // The last argument names the case: usually the file, but "--json" for the case that puts the
    // flag last.
    SCOPED_TRACE(c.args[c.args.size() - 1]);
    const auto r = run(c.args);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

// Each failure must exit 1, leave stdout empty and put exactly one error line on stderr.
TEST_F(CliTest, SimulateFailuresPrintOneErrorLine) {
  const struct {
    const char* label;
    std::string path;
    std::string error;
  } cases[] = {
      {"cycle",
       write("cycle.json", TemplateBuilder().step(1).step(2).step(3).edge(1, 2).edge(2, 3).edge(3, 2).json()),
       "error: definition invalid: step graph contains a cycle (no loop primitive in this release)\n"},
      {"broken JSON", write("broken.json", "{\"steps\": ["),
       "error: template parse: EOF while parsing a value at line 1 column 12\n"},
      {"missing file", "absent.json", "error: absent.json: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto r = run({"simulate", c.path});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.error);
  }
}

// The policy line printed when no ruleset option is given: the compiled-in default with 4 rules.
const std::string kBuiltinPolicy =
    "policy: ruleset 636f7276-616e-6500-0000-000000000021 v1 (4 rules) \u2014 source: compiled-in "
    "default\n";

// Facts are printed sorted by name, so change_window comes before region whatever their order on
// the command line. Steps 4, 7 and 8 make the 3 queued actions, so a notification counts like an
// adapter action, while steps 1, 4, 5 and 6 make the 4 parks.
TEST_F(CliTest, SimulateWithFactsListsThePathARunWouldTake) {
  const auto r = run({"simulate", example("change-rollout.json"), "--fact", "region=eu", "--fact",
                      "change_window=open"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            kBuiltinPolicy +
                "facts: change_window=open, region=eu\n"
                "path:\n"
                "  1. Describe change (manual task: Describe the change and its rollback) \u2014 "
                "parks: manual task, assumed done\n"
                "  2. Check change window (policy check: flow.start-high-risk) \u2014 policy: "
                "allow, rule high-risk-start-inside-change-window\n"
                "  3. Choose region (branch on fact region) \u2014 region = \"eu\": takes when = "
                "\"eu\"\n"
                "  4. Hand off EU rollout (adapter action: lunnet_rollout_handoff) \u2014 parks: "
                "high-risk gate, assumed approved\n"
                "  5. Change board approval (approval: change-board, expires in 86400 s) \u2014 "
                "parks: approval, assumed approved\n"
                "  6. Soak (timer: 3600 s) \u2014 parks: timer, assumed elapsed\n"
                "  7. Close incident (adapter action: incident_update)\n"
                "  8. Announce (notification: rollout finished)\n"
                "predicted: completed after 8 steps \u2014 3 adapter actions would queue, 4 parks "
                "assumed passed; nothing executed\n");
}

// Only eu and us have edges of their own, so apac and a missing region both take the default edge.
TEST_F(CliTest, SimulateTakesTheRegionBranchEachFactChooses) {
  const struct {
    std::vector<std::string> facts;
    std::string branch;  // the branch's line and the next
  } cases[] = {
      {{"--fact", "region=eu"}, "region = \"eu\": takes when = \"eu\"\n  4. Hand off EU rollout ("},
      {{"--fact", "region=us"}, "region = \"us\": takes when = \"us\"\n  4. Hand off US rollout ("},
      {{"--fact", "region=apac"},
       "region = \"apac\": takes the default edge\n  4. Ask for a region ("},
      {{}, "region missing: takes the default edge\n  4. Ask for a region ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.branch);
    std::vector<std::string> args = {"simulate", example("change-rollout.json"), "--fact",
                                     "change_window=open"};
    // Each case adds its region fact after change_window=open, which lets the policy check at step
    // 2 pass so the path reaches the branch.
    args.insert(args.end(), c.facts.begin(), c.facts.end());
    const auto r = run(args);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // Steps are numbered along the path taken, so the branch is always step 3 and the step it
    // chooses is step 4.
    EXPECT_NE(r.out.find("  3. Choose region (branch on fact region) \u2014 " + c.branch),
              std::string::npos)
        << r.out;
  }
  // Without the window the policy check denies, and the path ends there.
  const auto denied =
      run({"--json", "simulate", example("config-push.json"), "--fact", "region=eu"});
  EXPECT_EQ(denied.exit_status, 0) << denied.err;
  // Only the start and end are matched, so the decision object between them goes unchecked.
  EXPECT_TRUE(denied.out.starts_with(
      "{\"policy\":{\"ruleset_id\":\"636f7276-616e-6500-0000-000000000021\",\"version\":1,"
      "\"rules\":4,\"source\":\"compiled-in default\"},\"facts\":{\"region\":\"eu\"},\"path\":[{"
      "\"step_id\":\"a1c4e6f8-0b2d-4f6a-8c0e-2a4c6e8f0a11\",\"name\":\"Check change window\","
      "\"kind\":\"policy_check\",\"parks\":[],\"policy\":{\"effect\":\"deny\",\"decision\":{"))
      << denied.out;
  EXPECT_TRUE(denied.out.ends_with(
      "}}}],\"end\":\"failed\",\"steps\":1,\"would_queue_actions\":0,\"parks\":0}\n"))
      << denied.out;
}

// The options run takes choose the ruleset, and a policy check is predicted
// under it; a policy approval is a park like any other.
TEST_F(CliTest, SimulatePredictsPolicyChecksUnderASignedRuleset) {
  // The keygen, trust-key and sign steps are the same ones a run needs. The resulting signed
  // change-window ruleset replaces the compiled-in default.
  const std::map<std::string, std::string> env = {{"CORVANE_POLICY_PASSPHRASE", "pw"}};
  const auto keygen = run({"--json", "policy", "keygen", "--out", path("k.json")}, env);
  ASSERT_EQ(keygen.exit_status, 0) << keygen.err;
  const std::string public_key = keygen.out.substr(keygen.out.find("\"public_key\":\"") + 14, 64);
  ASSERT_EQ(run({"policy", "trust-key", "--trust-store", path("trust.json"), "--add", public_key})
                .exit_status,
            0);
  ASSERT_EQ(run({"policy", "sign", "--in", example("rulesets/change-window.json"), "--signing-key",
                 path("k.json"), "--out", path("r.json")},
                env)
                .exit_status,
            0);

  // change_window=emergency selects the require_approval rule, and its policy approval park is the
  // 1 park counted. With region missing, the branch takes the default edge.
  const auto r = run({"simulate", example("config-push.json"), "--ruleset", path("r.json"),
                      "--trust-store", path("trust.json"), "--fact", "change_window=emergency"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // The policy line gives the signed ruleset's own id, version 4 and 6 rules, and names both files
  // it came from.
  EXPECT_EQ(
      r.out,
      "policy: ruleset 4d2f7c1e-8b3a-4e59-a6d0-2c9e71f0b8a4 v4 (6 rules) \u2014 source: local "
      "file " +
          path("r.json") + " (trust store " + path("trust.json") +
          ")\n"
          "facts: change_window=emergency\n"
          "path:\n"
          "  1. Check change window (policy check: flow.start-high-risk) \u2014 policy: "
          "require_approval, rule high-risk-start-in-emergency; parks: policy approval, assumed "
          "approved\n"
          "  2. Choose region (branch on fact region) \u2014 region missing: takes the default "
          "edge\n"
          "  3. Push everywhere else (adapter action: lunnet_rollout_handoff)\n"
          "  4. Tell operations (notification: config-push-done)\n"
          "predicted: completed after 4 steps \u2014 2 adapter actions would queue, 1 parks "
          "assumed passed; nothing executed\n");
}

// The facts line parts facts at ", " and a name from its value at "=": a text
// holding either, or one that is empty or starts with a quote, is quoted so
// the line still reads back into the facts given.
TEST_F(CliTest, SimulateShowsFactsThatHoldTheSeparatorsQuoted) {
  const std::string one = write("one.json", TemplateBuilder().step(1).json());
  // The five facts show the cases in turn: ", " inside a value, a plain value, an empty value, "="
  // inside a value, and a leading quote.
  const auto r = run({"simulate", one, "--fact", "regions=eu, us", "--fact", "tier=gold",
                      "--fact", "empty=", "--fact", "query=a=b", "--fact", "note=\"x\", y"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // Traced: "eu, us" and "a=b" get quotes, the empty value becomes "", the quotes in "x", y are
  // backslash-escaped inside added quotes, and gold stays bare. Names come out sorted.
  EXPECT_NE(r.out.find("\nfacts: empty=\"\", note=\"\\\"x\\\", y\", query=\"a=b\", "
                       "regions=\"eu, us\", tier=gold\npath:\n"),
            std::string::npos)
      << r.out;
}

// Each refusal exits 1 with stdout empty. Option errors come before the template is read, so the
// early cases name absent.json yet never report it missing.
TEST_F(CliTest, SimulateWithFactsRefusesAsRunDoes) {
  const struct {
    const char* label;
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {"fact without =",
       {"simulate", "absent.json", "--fact", "x\ny", "--ruleset", "r"},
       "error: --fact expects key=value, got x\\ny\n"},
      {"ruleset without trust store",
       {"simulate", "absent.json", "--ruleset", "r.json"},
       "error: --ruleset requires --trust-store \u2014 a signed ruleset is verified against "
       "explicitly trusted keys, never accepted on structure or a signature alone\n"},
      {"service without scope",
       {"simulate", "absent.json", "--policy-service-url", "http://127.0.0.1:9"},
       "error: --policy-service-url requires --policy-service-scope\n"},
      {"pin without service", {"simulate", "absent.json", "--policy-service-pin", "pin.json"},
       "error: --policy-service-pin requires --policy-service-url \u2014 a pin only limits the "
       "keys a policy service may vouch for its bundle with\n"},
      {"template after the ruleset",
       {"simulate", "absent.json", "--fact", "a=b"},
       "error: absent.json: No such file or directory\n"},
      {"a branch with nowhere to go",
       {"simulate",
        write("stuck.json", TemplateBuilder()
                                .step(1, test_support::branch("region"))
                                .step(2)
                                .edge(1, 2, "us")
                                .json()),
        "--fact", "region=eu"},
       "error: definition invalid: branch on 'region' has no matching or default edge\n"},
  };
  // In the first case the newline is printed as \n, keeping one line, and the fact error wins over
  // the missing trust store. With only a valid fact, the missing template is the error. The stuck
  // branch fails because region=eu matches neither its "us" edge nor any default edge.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto r = run(c.args);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.error);
  }
}

}  // namespace
