/*
 * Checks simulate and find_start_step on templates built with TemplateBuilder: the order in which
 * steps are visited, the counts of would-queue actions and approval gates, and the errors for
 * graphs that have no start step or an edge to an unknown step. Each walk case also runs over a
 * definition loaded in development mode with the built-in ruleset client, and that report must
 * equal the one for the raw template. A million-step chain checks that the walk does not depend on
 * recursion depth.
 */
#include "corvane_engine/simulation.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "corvane_engine/definition.hpp"
#include "corvane_engine/ruleset_policy_client.hpp"
#include "test_support/fixed_ids.hpp"
#include "test_support/template_reader.hpp"

namespace corvane_engine {
namespace {

using test_support::adapter_action;
using test_support::approval;
using test_support::branch;
using test_support::notification;
using test_support::policy_check;
using test_support::read_template;
using test_support::step_id;
using test_support::TemplateBuilder;

// Turns step numbers into the id strings step_id gives them, so expected visit orders can be
// written as numbers and compared with the reported ids as text.
std::vector<std::string> ids(std::initializer_list<int> numbers) {
  std::vector<std::string> out;
  for (int n : numbers) out.push_back(step_id(n));
  return out;
}

// The expected orders match a stack walk that pushes a step's edge targets in template order. For
// edges 1->2 and 1->3 that gives 1, 3, 2, and a step reached twice, like the diamond's 4, is
// listed once. For a branch, the default edge is listed last, so its target comes right after the
// branch.
TEST(SimulationTest, WalksDepthFirstAndCounts) {
  const struct {
    const char* label;
    TemplateBuilder builder;
    std::vector<std::string> steps;
    std::uint64_t actions;
    std::uint64_t gates;
  } cases[] = {
      {"single step", TemplateBuilder().step(1), ids({1}), 0, 0},
      {"last edge's target first", TemplateBuilder().step(1).step(2).step(3).edge(1, 2).edge(1, 3),
       ids({1, 3, 2}), 0, 0},
      {"diamond lists the join once",
       TemplateBuilder().step(1).step(2).step(3).step(4).edge(1, 2).edge(1, 3).edge(2, 4).edge(3,
                                                                                               4),
       ids({1, 3, 4, 2}), 0, 0},
      {"branch follows every edge, default first",
       TemplateBuilder()
           .step(1, branch("region"))
           .step(2)
           .step(3)
           .step(4)
           .edge(1, 2, "us")
           .edge(1, 3, "eu")
           .edge(1, 4),
       ids({1, 4, 3, 2}), 0, 0},
      {"high-risk approval is one gate", TemplateBuilder().step(1, approval(60), "high"), ids({1}),
       0, 1},
      {"high-risk adapter action is an action and a gate",
       TemplateBuilder().step(1, adapter_action(), "high"), ids({1}), 1, 1},
      {"standard notification is an action", TemplateBuilder().step(1, notification(), "standard"),
       ids({1}), 1, 0},
      {"low and standard policy checks count nowhere",
       TemplateBuilder()
           .step(1, policy_check("update.rollout"), "low")
           .step(2, policy_check("update.rollout"), "standard")
           .edge(1, 2),
       ids({1, 2}), 0, 0},
      {"stopping kinds do not stop the walk",
       TemplateBuilder()
           .step(1)
           .step(2, approval(5))
           .step(3, test_support::timer(5))
           .step(4, adapter_action())
           .edge(1, 2)
           .edge(2, 3)
           .edge(3, 4),
       ids({1, 2, 3, 4}), 1, 1},
  };
  // A fixed instant, given both to the built-in ruleset client and to load_definition, so each
  // loaded definition is built against the same time.
  const auto now = tessil_contracts::Timestamp::from_unix(1772600767, 0);
  // One id source serves every case, so its ids keep counting across iterations instead of
  // restarting.
  test_support::CountingIdSource id_source;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto report = simulate(read_template(c.builder));
    ASSERT_TRUE(report.has_value()) << report.error().message();
    std::vector<std::string> visited;
    for (const auto& id : report->steps) visited.push_back(id.to_string());
    EXPECT_EQ(visited, c.steps);
    EXPECT_EQ(report->would_queue_actions, c.actions);
    EXPECT_EQ(report->approval_gates, c.gates);

    // A loaded definition walks the same, over the graph it holds.
    auto client = RulesetPolicyClient::builtin(now, id_source);
    ASSERT_TRUE(client.has_value());
    const auto definition =
        load_definition(read_template(c.builder), LoadMode::Development,
                        std::make_unique<RulesetPolicyClient>(std::move(*client)), now);
    ASSERT_TRUE(definition.has_value()) << definition.error().message();
    const auto walked = simulate(*definition);
    ASSERT_TRUE(walked.has_value()) << walked.error().message();
    EXPECT_EQ(*walked, *report);
  }
}

// simulate reports these as internal errors. A two-step cycle leaves no step without an incoming
// edge, an empty template has no step at all, and an edge to step 9 makes the message name that
// missing id.
TEST(SimulationTest, ReportsGraphsItCannotWalk) {
  const struct {
    const char* label;
    TemplateBuilder builder;
    std::string error;
  } cases[] = {
      {"every step has an incoming edge", TemplateBuilder().step(1).step(2).edge(1, 2).edge(2, 1),
       "internal: no start step"},
      {"no steps", TemplateBuilder(), "internal: no start step"},
      {"edge into an unknown step", TemplateBuilder().step(1).edge(1, 9),
       "internal: step " + step_id(9) + " not in template"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto report = simulate(read_template(c.builder));
    ASSERT_FALSE(report.has_value());
    EXPECT_EQ(report.error().message(), c.error);
  }
}

// Steps are listed 3, 2, 1 and only 2 has an incoming edge, so both 3 and 1 qualify; 3 wins
// because it comes first in template order.
TEST(SimulationTest, StartStepIsTheFirstWithoutIncomingEdge) {
  auto start = find_start_step(read_template(TemplateBuilder().step(3).step(2).step(1).edge(3, 2)));
  ASSERT_TRUE(start.has_value());
  EXPECT_EQ(start->to_string(), step_id(3));
  // A template without edges starts at its first step.
  start = find_start_step(read_template(TemplateBuilder().step(5).step(4)));
  ASSERT_TRUE(start.has_value());
  EXPECT_EQ(start->to_string(), step_id(5));
}

// Every step is a notification, so each of the million steps adds one would-queue action, and the
// chain's last step must be the last one visited.
TEST(SimulationTest, WalksAMillionStepChainWithoutRecursion) {
  const std::size_t count = 1'000'000;
  const auto t = test_support::chain_template(count, corvane_contracts::Notification{"ops"});
  auto report = simulate(t);
  ASSERT_TRUE(report.has_value()) << report.error().message();
  EXPECT_EQ(report->steps.size(), count);
  EXPECT_EQ(report->steps.back(), t.steps.back().step_id);
  EXPECT_EQ(report->would_queue_actions, count);
}

}  // namespace
}  // namespace corvane_engine
