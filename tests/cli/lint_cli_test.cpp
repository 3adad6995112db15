// corvanectl lint, end to end.

#include <map>
#include <string>
#include <vector>

#include "test_support/cli_fixture.hpp"
#include "test_support/template_builder.hpp"

namespace {

using test_support::CliTest;
using test_support::step_id;

// The parts joined by commas, one to a line.
std::string one_to_a_line(const std::vector<std::string>& parts) {
  // Appends each part with ",\n" after it, except the last, which gets a bare "\n", so {"a", "b"}
  // becomes "a,\nb\n" and an empty list gives empty text, which leaves an empty JSON array in the
  // callers.
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i)
    text += parts[i] + (i + 1 < parts.size() ? ",\n" : "\n");
  return text;
}

// A template whose steps and edges stand one to a line, from line 3 on, so
// that a finding's line tells which one it is about.
std::string flow(const std::vector<std::string>& steps, const std::vector<std::string>& edges) {
  std::string text =
      R"({"contract_version":1,"template_id":"11111111-1111-4111-8111-111111111111",)"
      R"("tenant_id":"22222222-2222-4222-8222-222222222222",)"
      R"("workspace_id":"33333333-3333-4333-8333-333333333333","name":"Flow","description":"",)"
      R"("version":1,"status":"draft","created_at":"2026-01-02T03:04:05Z",)"
      R"("updated_at":"2026-01-02T03:04:05Z",)"
      "\n\"steps\":[\n";
  // Closes the steps array, opens the edges array, and closes both the array and the object after
  // the last edge; no trailing newline follows the final brace.
  return text + one_to_a_line(steps) + "],\n\"edges\":[\n" + one_to_a_line(edges) + "]}";
}

// kind is spliced in unquoted, so it must already be JSON text, such as the helpers' task or check
// objects. extra is spliced right before the closing brace, so it must begin with a comma. The
// column of any finding inside a step depends on this exact layout.
std::string step(int n, const std::string& name, const std::string& kind,
                 const std::string& extra = "") {
  return R"({"step_id":")" + step_id(n) + R"(","name":")" + name + R"(","kind":)" + kind +
         R"(,"risk":"low")" + extra + "}";
}

// A ruleset whose rules stand one to a line, from line 3 on.
std::string rules(const std::vector<std::string>& rules) {
  std::string text =
      R"({"ruleset_id":"4d2f7c1e-8b3a-4e59-a6d0-2c9e71f0b8a4","product_id":"corvane","version":1,)"
      "\n\"rules\":[\n";
  return text + one_to_a_line(rules) + "]}";
}

// Fixture that adds only a shorthand for the lint subcommand; everything else, including temp-dir
// writes, example paths and run, comes from CliTest.
class LintCliTest : public CliTest {
 protected:
  // Puts "lint" first and the caller's arguments after it; a global option such as --json has to
  // come before the subcommand, so the JSON test calls run directly instead.
  test_support::RunResult lint(const std::vector<std::string>& args) const {
    std::vector<std::string> line = {"lint"};
    line.insert(line.end(), args.begin(), args.end());
    return run(line);
  }
};

// One manual task kind shared by the tests below, built once at static initialisation.
const std::string kManual = test_support::manual_task();

// Each finding kind is tested with the library; here, that --ruleset reaches
// it and its finding reads as one line with the file's line and column.
TEST_F(LintCliTest, HoldsPolicyChecksAgainstTheGivenRuleset) {
  // The rule decides "update.rollout", while the step's check names "update.rolout", one letter
  // off, so no rule can decide it and the finding offers the near match.
  const std::string rollout_rules =
      write("rules.json",
            rules({R"({"rule_id":"rollout","action":"corvane:update.rollout","effect":"allow"})"}));
  const std::string file =
      write("flow.json", flow({step(1, "Check", test_support::policy_check("update.rolout"))}, {}));
  // --ruleset is what brings the policy check into scope; without it, the test expects no way for
  // lint to know the ruleset's actions.
  const auto r = lint({file, "--ruleset", rollout_rules});
  // Any error finding makes lint exit with 1.
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, file +
                       ":3:105: error no-matching-rule: no rule of the ruleset can decide action "
                       "\"corvane:update.rolout\" of policy check \"Check\", so a run that "
                       "reaches it fails \u2014 did you mean \"update.rollout\"?\n" +
                       file + ": template, 1 error(s), 0 warning(s)\n");
  // On failure, stderr gets one summary line with the error count, separate from the findings on
  // stdout.
  EXPECT_EQ(r.err, "error: " + file + ": 1 lint error(s)\n");
}

// With the first edge of the example gone, its second step starts a flow of
// its own: validate refuses the second start step, and lint names it, and
// nothing else.
TEST_F(LintCliTest, ReportsTheStartStepsValidateCounts) {
  // Starts from the shipped example so that the only defect is the removed edge.
  std::string text = test_support::TempDir::read(example("change-rollout.json"));
  // The first '{' after the "edges" key opens the first edge object.
  const std::size_t first_edge = text.find('{', text.find("\"edges\""));
  // Erases from that brace up to, but not including, the next '{', which removes the first edge
  // with its comma and whitespace. This relies on the first edge holding no nested object.
  text.erase(first_edge, text.find('{', first_edge + 1) - first_edge);
  const std::string file = write("two-starts.json", text);

  // Runs validate first, so the count that lint must explain is pinned in the same test.
  const auto validated = run({"validate", file});
  EXPECT_EQ(validated.exit_status, 1);
  EXPECT_EQ(validated.err, "error: definition invalid: expected exactly one start step, found 2\n");

  const auto linted = lint({file});
  EXPECT_EQ(linted.exit_status, 1);
  EXPECT_EQ(linted.out,
            file +
                ":21:5: error start-steps: step \"Check change window\" is a start "
                "step besides the first, \"Describe change\": no edge leads to it, and "
                "a flow has exactly one start step \u2014 add an edge that leads to it, "
                "or remove it\n" +
                file + ": template, 1 error(s), 0 warning(s)\n");
}

TEST_F(LintCliTest, PrintsASummaryAndFailsOnlyOnErrors) {
  // An empty step name is only a warning, so lint exits with 0 and prints the finding plus the
  // summary.
  const std::string warned = write("warned.json", flow({step(1, "", kManual)}, {}));
  const auto only_warnings = lint({warned});
  EXPECT_EQ(only_warnings.exit_status, 0);
  EXPECT_EQ(only_warnings.out,
            warned + ":3:58: warning empty-name: step " + step_id(1) +
                " has an empty name \u2014 name the step; approval gates and reports show it\n" +
                warned + ": template, 0 error(s), 1 warning(s)\n");
  // When there are no errors, stderr stays empty: the summary line goes to stdout alone.
  EXPECT_EQ(only_warnings.err, "");

  const std::string broken =
      write("broken.json", flow({step(1, "Start", test_support::timer(0))}, {}));
  const auto failed = lint({broken});
  EXPECT_EQ(failed.exit_status, 1);
  EXPECT_EQ(failed.out, broken +
                            ":3:108: error not-positive: timer must be positive \u2014 give it 1 "
                            "second or more\n" +
                            broken + ": template, 1 error(s), 0 warning(s)\n");
  EXPECT_EQ(failed.err, "error: " + broken + ": 1 lint error(s)\n");
}

// A rule shadowed by one of the same effect changes no decision, so it is a
// warning and lint passes; shadowed by one of another effect, it fails.
TEST_F(LintCliTest, AShadowedRuleFailsOnlyWhenItsEffectDiffers) {
  // Matches any input that has a region fact at all.
  const std::string any_region =
      R"({"rule_id":"any-region","action":"corvane:update.rollout","effect":"allow",)"
      R"("facts":{"region":{"op":"present"}}})";
  // Matches only when region equals "apac", so every input it matches is also matched by
  // any-region, which comes first.
  const auto apac = [](const std::string& effect) {
    return R"({"rule_id":"apac","action":"corvane:update.rollout","effect":")" + effect +
           R"(","facts":{"region":{"op":"equals","value":"apac"}}})";
  };
  const std::string same = write("same.json", rules({any_region, apac("allow")}));
  const auto warned = lint({same});
  EXPECT_EQ(warned.exit_status, 0);
  EXPECT_EQ(warned.out, same +
                            ":4:1: warning shadowed-rule: rule \"apac\" never decides: the "
                            "earlier rule \"any-region\" matches every input it matches \u2014 "
                            "remove it; the earlier rule already has its effect\n" +
                            same + ": ruleset, 0 error(s), 1 warning(s)\n");
  EXPECT_EQ(warned.err, "");

  // Same two rules with the second one denying: its decision is silently replaced by any-region's,
  // so the finding becomes an error and the fix text tells the user to reorder or narrow rules.
  const std::string other = write("other.json", rules({any_region, apac("deny")}));
  const auto failed = lint({other});
  EXPECT_EQ(failed.exit_status, 1);
  EXPECT_EQ(failed.out, other +
                            ":4:1: error shadowed-rule: rule \"apac\" never decides: the earlier "
                            "rule \"any-region\" matches every input it matches \u2014 move it "
                            "above rule \"any-region\", or narrow that rule's conditions\n" +
                            other + ": ruleset, 1 error(s), 0 warning(s)\n");
  EXPECT_EQ(failed.err, "error: " + other + ": 1 lint error(s)\n");
}

TEST_F(LintCliTest, ListsFindingsAsOneJsonDocument) {
  const std::string file =
      write("flow.json", flow({step(1, "Start", kManual, R"(,"nmae":"x")")}, {}));
  // --json is a global option and must precede "lint", so the fixture's lint() helper cannot be
  // used here.
  const auto r = run({"--json", "lint", file});
  EXPECT_EQ(r.exit_status, 1);
  // The whole report is one JSON object on one line: the findings array plus error and warning
  // counts, with line, column and a JSON pointer to the bad key.
  EXPECT_EQ(r.out,
            R"({"file":")" + file +
                R"(","document":"template","findings":[)"
                R"({"line":3,"column":125,"pointer":"/steps/0/nmae","severity":"error",)"
                R"("code":"unknown-key","message":"unknown key \"nmae\" in a step is ignored",)"
                R"("fix":"did you mean \"name\"?"}],"errors":1,"warnings":0})"
                "\n");
}

TEST_F(LintCliTest, FindsTheExamplesClean) {
  // One ruleset serves both templates that hold policy checks, and is also linted on its own as
  // the last case.
  const std::string ruleset = example("rulesets/change-window.json");
  const struct {
    std::vector<std::string> args;
    std::string kind;
  } cases[] = {
      {{example("change-rollout.json"), "--ruleset", ruleset}, "template"},
      {{example("config-push.json"), "--ruleset", ruleset}, "template"},
      {{example("access-request.json")}, "template"},
      {{ruleset}, "ruleset"},
  };
  for (const auto& c : cases) {
    // The first argument is the linted file, which also labels the failure and begins the summary
    // line.
    SCOPED_TRACE(c.args.front());
    const auto r = lint(c.args);
    // Streams stderr on failure, so a broken example shows its findings.
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, c.args.front() + ": " + c.kind + ", 0 error(s), 0 warning(s)\n");
  }
}

// Signed documents are linted by their payload, and a signed ruleset serves
// as --ruleset like a plain one.
TEST_F(LintCliTest, ReadsSignedDocumentsByWhatTheySign) {
  // The ruleset-signing key is sealed under a passphrase, given here through the environment.
  const std::map<std::string, std::string> env = {{"CORVANE_POLICY_PASSPHRASE", "pass"}};
  // Ruleset path: policy keygen, then policy sign with the sealed key.
  ASSERT_EQ(run({"policy", "keygen", "--out", path("ruleset-key.json")}, env).exit_status, 0);
  ASSERT_EQ(run({"policy", "sign", "--in", example("rulesets/change-window.json"), "--signing-key",
                 path("ruleset-key.json"), "--out", path("signed-ruleset.json")},
                env)
                .exit_status,
            0);
  // Template path: the top-level keygen writes a seed file that sign reads with --key-file; it
  // needs no passphrase.
  ASSERT_EQ(run({"keygen", path("seed")}).exit_status, 0);
  ASSERT_EQ(run({"sign", example("change-rollout.json"), "--key-file", path("seed"), "--out",
                 path("bundle.json")})
                .exit_status,
            0);
  // The summary names the envelope kind, "signed ruleset" or "template bundle", rather than the
  // payload's kind.
  const struct {
    std::vector<std::string> args;
    std::string summary;
  } cases[] = {
      {{path("signed-ruleset.json")}, "signed ruleset"},
      {{path("bundle.json"), "--ruleset", path("signed-ruleset.json")}, "template bundle"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.summary);
    const auto r = lint(c.args);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, c.args.front() + ": " + c.summary + ", 0 error(s), 0 warning(s)\n");
  }
}

// What does not read as a template fails as validate fails on it; a ruleset
// given with --ruleset fails as policy sign fails on it.
TEST_F(LintCliTest, OfUnreadableInputFailsAsTheReadersDo) {
  // A readable template, used below as a wrong --ruleset argument.
  const std::string flow_file = write("flow.json", flow({step(1, "Start", kManual)}, {}));
  // Truncated JSON.
  const std::string not_json = write("not.json", "{\"steps\": [");
  // Valid JSON with no steps.
  const std::string no_steps = write("no-steps.json", R"({"name": "x"})");
  // Has a ruleset_id but lacks the other fields a ruleset needs.
  const std::string not_a_ruleset = write("bad-rules.json", R"({"ruleset_id": "x", "rules": []})");
  // A missing file, bad JSON and a JSON object without steps must each give exactly validate's
  // error text, with nothing on stdout.
  for (const std::string& file : {path("absent.json"), not_json, no_steps}) {
    SCOPED_TRACE(file);
    const auto linted = lint({file});
    const auto validated = run({"validate", file});
    EXPECT_EQ(linted.exit_status, 1);
    EXPECT_EQ(linted.out, "");
    EXPECT_EQ(linted.err, validated.err);
  }
  const auto linted_rules = lint({not_a_ruleset});
  // The signing key does not exist, yet the test expects the ruleset parse error, so policy sign
  // has to parse the ruleset before it reads the key.
  const auto signed_rules = run({"policy", "sign", "--in", not_a_ruleset, "--signing-key",
                                 path("absent-key.json"), "--out", path("signed.json")},
                                {{"CORVANE_POLICY_PASSPHRASE", "pass"}});
  EXPECT_EQ(linted_rules.exit_status, 1);
  // Pins the prefix as well as the equality, so two readers that failed alike in some other way
  // would not pass.
  EXPECT_TRUE(linted_rules.err.starts_with("error: ruleset parse: ")) << linted_rules.err;
  EXPECT_EQ(linted_rules.err, signed_rules.err);

  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{flow_file, "--ruleset", flow_file},
       "error: ruleset parse: missing field `ruleset_id` at line 1 column 1\n"},
      {{example("rulesets/change-window.json"), "--ruleset",
        example("rulesets/change-window.json")},
       "error: --ruleset applies to templates, and " + example("rulesets/change-window.json") +
           " is a ruleset\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    const auto r = lint(c.args);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
