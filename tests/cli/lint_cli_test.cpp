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
  return text + one_to_a_line(steps) + "],\n\"edges\":[\n" + one_to_a_line(edges) + "]}";
}

std::string step(int n, const std::string& name, const std::string& kind,
                 const std::string& extra = "") {
  return R"({"step_id":")" + step_id(n) + R"(","name":")" + name + R"(","kind":)" + kind +
         R"(,"risk":"low")" + extra + "}";
}

std::string edge(int from, int to, const std::string& extra = "") {
  return R"({"from":")" + step_id(from) + R"(","to":")" + step_id(to) + '"' + extra + "}";
}

// A ruleset whose rules stand one to a line, from line 3 on.
std::string rules(const std::vector<std::string>& rules) {
  std::string text =
      R"({"ruleset_id":"4d2f7c1e-8b3a-4e59-a6d0-2c9e71f0b8a4","product_id":"corvane","version":1,)"
      "\n\"rules\":[\n";
  return text + one_to_a_line(rules) + "]}";
}

class LintCliTest : public CliTest {
 protected:
  test_support::RunResult lint(const std::vector<std::string>& args) const {
    std::vector<std::string> line = {"lint"};
    line.insert(line.end(), args.begin(), args.end());
    return run(line);
  }
};

const std::string kManual = test_support::manual_task();
const std::string kRegion = test_support::branch("region");

TEST_F(LintCliTest, PlacesEachFindingWithItsCodeAndFix) {
  const std::string rollout_rules =
      write("rules.json",
            rules({R"({"rule_id":"rollout","action":"corvane:update.rollout","effect":"allow"})"}));
  const struct {
    const char* label;
    std::string content;
    std::vector<std::string> options;
    int exit_status;
    std::string finding;
  } cases[] = {
      {"a misspelt when",
       flow({step(1, "Choose", kRegion), step(2, "EU", kManual), step(3, "Other", kManual)},
            {edge(1, 2, R"(,"wehn":"eu")"), edge(1, 3)}),
       {},
       1,
       "8:92: error unknown-key: unknown key \"wehn\" in an edge is ignored \u2014 did you mean "
       "\"when\"?"},
      {"a misspelt facts",
       rules(
           {R"({"rule_id":"eu","action":"corvane:update.rollout","fatcs":{"region":{"op":"equals","value":"eu"}},"effect":"allow"})"}),
       {},
       1,
       "3:51: error unknown-key: unknown key \"fatcs\" in a rule is ignored \u2014 did you mean "
       "\"facts\"?"},
      {"a key far from any known",
       flow({step(1, "Start", kManual, R"(,"comment":"first")")}, {}),
       {},
       0,
       "3:125: warning unknown-key: unknown key \"comment\" in a step is ignored \u2014 remove it: "
       "nothing reads it"},
      {"two default edges",
       flow({step(1, "Choose", kRegion), step(2, "EU", kManual), step(3, "Other", kManual)},
            {edge(1, 2), edge(1, 3)}),
       {},
       1,
       "9:1: error branch-defaults: branch \"Choose\" has 2 default edges; only the first is ever "
       "taken \u2014 give this edge a `when`, or remove it"},
      {"no default edge",
       flow({step(1, "Choose", kRegion), step(2, "EU", kManual)}, {edge(1, 2, R"(,"when":"eu")")}),
       {},
       0,
       "3:1: warning branch-no-default: branch \"Choose\" has no default edge: a run whose fact "
       "\"region\" matches no `when` fails \u2014 add an edge without `when` for every other "
       "value"},
      {"a when that no branch reads",
       flow({step(1, "Start", kManual), step(2, "Next", kManual)}, {edge(1, 2, R"(,"when":"eu")")}),
       {},
       0,
       "7:99: warning when-ignored: edge from \"Start\" has a `when`, but only a branch step reads "
       "it \u2014 remove the `when`, or make the step a branch"},
      {"an empty fact",
       flow({step(1, "Choose", test_support::branch("")), step(2, "Next", kManual)}, {edge(1, 2)}),
       {},
       1,
       "3:98: error empty-fact: branch \"Choose\" tests a fact with no name \u2014 name the "
       "instance fact whose value picks the edge, such as region"},
      {"an empty action",
       flow({step(1, "Check", test_support::policy_check(""))}, {}),
       {},
       1,
       "3:105: error empty-action: policy check \"Check\" names no action \u2014 name the action "
       "to check, such as update.rollout"},
      {"an action that is no action id",
       flow({step(1, "Check", test_support::policy_check("Update Rollout!"))}, {}),
       {},
       1,
       "3:105: error invalid-action: not a valid policy action: Update Rollout!: invalid Slug "
       "identifier: may contain only lowercase ASCII letters, digits and hyphens \u2014 write "
       "lower-case words joined by dots, such as update.rollout"},
      {"an action no rule of the ruleset decides",
       flow({step(1, "Check", test_support::policy_check("update.rolout"))}, {}),
       {"--ruleset", rollout_rules},
       1,
       "3:105: error no-matching-rule: no rule of the ruleset can decide action "
       "\"corvane:update.rolout\" of policy check \"Check\", so a run that reaches it fails \u2014 "
       "did you mean \"update.rollout\"?"},
      {"an unreachable step",
       flow({step(1, "Start", kManual), step(2, "Lost", kManual), step(3, "Loop", kManual)},
            {edge(2, 3), edge(3, 2)}),
       {},
       1,
       "4:1: error unreachable-step: step \"Lost\" cannot be reached from the start step \"Start\" "
       "\u2014 add an edge that leads to it, or remove it"},
      {"a second start step",
       flow({step(1, "Start", kManual), step(2, "Next", kManual), step(3, "Other", kManual)},
            {edge(1, 2)}),
       {},
       1,
       "5:1: error start-steps: step \"Other\" is a start step besides the first, \"Start\": no "
       "edge leads to it, and a flow has exactly one start step \u2014 add an edge that leads to "
       "it, or remove it"},
      {"no start step",
       flow({step(1, "Start", kManual), step(2, "Next", kManual)}, {edge(1, 2), edge(2, 1)}),
       {},
       1,
       "2:9: error start-steps: the template has no start step: an edge leads to every step "
       "\u2014 remove the edge that leads to the step the flow starts at"},
      {"a cycle",
       flow({step(1, "Start", kManual), step(2, "Build", kManual), step(3, "Test", kManual),
             step(4, "Review", kManual)},
            {edge(1, 2), edge(2, 3), edge(3, 4), edge(4, 2)}),
       {},
       1,
       "4:1: error cycle: steps form a cycle: \"Build\" \u2192 \"Test\" \u2192 \"Review\" \u2192 "
       "\"Build\" \u2014 remove an edge of the cycle; a flow cannot loop"},
      {"a repeated step id",
       flow({step(1, "Start", kManual), step(1, "Again", kManual)}, {}),
       {},
       1,
       "4:12: error duplicate-step-id: step \"Again\" has the id of an earlier step, " +
           step_id(1) + " \u2014 give every step its own step_id"},
      {"an edge to no step",
       flow({step(1, "Start", kManual)}, {edge(1, 9)}),
       {},
       1,
       "6:53: error unknown-step: edge names step " + step_id(9) +
           ", which no step has \u2014 use the step_id of a step of this template"},
      {"a shadowed rule",
       rules(
           {R"({"rule_id":"any-region","action":"corvane:update.rollout","facts":{"region":{"op":"present"}},"effect":"allow"})",
            R"({"rule_id":"apac","action":"corvane:update.rollout","facts":{"region":{"op":"equals","value":"apac"}},"effect":"deny"})"}),
       {},
       1,
       "4:1: error shadowed-rule: rule \"apac\" never decides: the earlier rule \"any-region\" "
       "matches every input it matches \u2014 move it above rule \"any-region\", or narrow that "
       "rule's conditions"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string file = write("linted.json", c.content);
    std::vector<std::string> args = {file};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto r = lint(args);
    EXPECT_EQ(r.exit_status, c.exit_status) << r.err;
    EXPECT_NE(r.out.find(file + ":" + c.finding + "\n"), std::string::npos) << r.out;
  }
}

// With the first edge of the example gone, its second step starts a flow of
// its own: validate refuses the second start step, and lint names it, and
// nothing else.
TEST_F(LintCliTest, ReportsTheStartStepsValidateCounts) {
  std::string text = test_support::TempDir::read(example("change-rollout.json"));
  const std::size_t first_edge = text.find('{', text.find("\"edges\""));
  text.erase(first_edge, text.find('{', first_edge + 1) - first_edge);
  const std::string file = write("two-starts.json", text);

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
  const std::string warned = write("warned.json", flow({step(1, "", kManual)}, {}));
  const auto only_warnings = lint({warned});
  EXPECT_EQ(only_warnings.exit_status, 0);
  EXPECT_EQ(only_warnings.out,
            warned + ":3:58: warning empty-name: step " + step_id(1) +
                " has an empty name \u2014 name the step; approval gates and reports show it\n" +
                warned + ": template, 0 error(s), 1 warning(s)\n");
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

TEST_F(LintCliTest, ListsFindingsAsOneJsonDocument) {
  const std::string file =
      write("flow.json", flow({step(1, "Start", kManual, R"(,"nmae":"x")")}, {}));
  const auto r = run({"--json", "lint", file});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out,
            R"({"file":")" + file +
                R"(","document":"template","findings":[)"
                R"({"line":3,"column":125,"pointer":"/steps/0/nmae","severity":"error",)"
                R"("code":"unknown-key","message":"unknown key \"nmae\" in a step is ignored",)"
                R"("fix":"did you mean \"name\"?"}],"errors":1,"warnings":0})"
                "\n");
}

TEST_F(LintCliTest, FindsTheExamplesClean) {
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
    SCOPED_TRACE(c.args.front());
    const auto r = lint(c.args);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, c.args.front() + ": " + c.kind + ", 0 error(s), 0 warning(s)\n");
  }
}

// Signed documents are linted by their payload, and a signed ruleset serves
// as --ruleset like a plain one.
TEST_F(LintCliTest, ReadsSignedDocumentsByWhatTheySign) {
  const std::map<std::string, std::string> env = {{"CORVANE_POLICY_PASSPHRASE", "pass"}};
  ASSERT_EQ(run({"policy", "keygen", "--out", path("ruleset-key.json")}, env).exit_status, 0);
  ASSERT_EQ(run({"policy", "sign", "--in", example("rulesets/change-window.json"), "--signing-key",
                 path("ruleset-key.json"), "--out", path("signed-ruleset.json")},
                env)
                .exit_status,
            0);
  ASSERT_EQ(run({"keygen", path("seed")}).exit_status, 0);
  ASSERT_EQ(run({"sign", example("change-rollout.json"), "--key-file", path("seed"), "--out",
                 path("bundle.json")})
                .exit_status,
            0);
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
  const std::string flow_file = write("flow.json", flow({step(1, "Start", kManual)}, {}));
  const std::string not_json = write("not.json", "{\"steps\": [");
  const std::string no_steps = write("no-steps.json", R"({"name": "x"})");
  const std::string not_a_ruleset = write("bad-rules.json", R"({"ruleset_id": "x", "rules": []})");
  for (const std::string& file : {path("absent.json"), not_json, no_steps}) {
    SCOPED_TRACE(file);
    const auto linted = lint({file});
    const auto validated = run({"validate", file});
    EXPECT_EQ(linted.exit_status, 1);
    EXPECT_EQ(linted.out, "");
    EXPECT_EQ(linted.err, validated.err);
  }
  const auto linted_rules = lint({not_a_ruleset});
  const auto signed_rules = run({"policy", "sign", "--in", not_a_ruleset, "--signing-key",
                                 path("absent-key.json"), "--out", path("signed.json")},
                                {{"CORVANE_POLICY_PASSPHRASE", "pass"}});
  EXPECT_EQ(linted_rules.exit_status, 1);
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
