// corvanectl simulate, end to end.

#include "test_support/cli_fixture.hpp"
#include "test_support/template_builder.hpp"

namespace {

using test_support::adapter_action;
using test_support::approval;
using test_support::CliTest;
using test_support::TemplateBuilder;

TEST_F(CliTest, SimulatePrintsTheCounts) {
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[c.args.size() - 1]);
    const auto r = run(c.args);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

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

}  // namespace
