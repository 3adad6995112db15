/*
 * Checks find_graph_faults, which reports every fault of a StepGraph in five lists, against
 * validate, which stops at the first fault of the same template. Each case is written with
 * TemplateBuilder, read into a template, then given both to find_graph_faults through StepGraph
 * and to validate directly. Steps and edges are named by the position they were added at, not by
 * id, so the first step(1) is position 0. A second test closes one cycle over a million-step
 * chain.
 */
#include "corvane_engine/graph_faults.hpp"

#include <gtest/gtest.h>

#include "corvane_engine/validate.hpp"
#include "test_support/template_reader.hpp"

namespace corvane_engine {
namespace {

using test_support::step_id;
using test_support::TemplateBuilder;

// validate gives this one message for any cycle and names no steps, so the cycle cases differ only
// in what find_graph_faults returns.
constexpr const char* kCycle = "step graph contains a cycle (no loop primitive in this release)";

// Every fault of each template, and what validate makes of the same walk: the
// first fault in its order, or nothing ("") for a sound template.
TEST(GraphFaultsTest, FindsEveryFaultWhereValidateReportsTheFirst) {
  // expected lists duplicate steps, dangling edges, start steps, unreachable steps and cycles, all
  // by position. A repeated id is reported at its later position, and edges resolve to the earlier
  // one: steps 1,2,3,2 give duplicate {3}, and the cycle 2->3->2 is {1, 2}. A cycle begins at its
  // lowest position and follows edges: steps 1,4,3,2 with 2->3->4->2 start at position 1 (id 4),
  // go to 3 (id 2), then 2 (id 3).
  const struct {
    const char* label;
    TemplateBuilder builder;
    GraphFaults expected;
    std::string validate_error;
  } cases[] = {
      {"a sound diamond",
       TemplateBuilder().step(1).step(2).step(3).step(4).edge(1, 2).edge(1, 3).edge(2, 4).edge(3,
                                                                                               4),
       {{}, {}, {0}, {}, {}},
       ""},
      {"a second start step",
       TemplateBuilder().step(1).step(2).step(3).edge(1, 2),
       {{}, {}, {0, 2}, {}, {}},
       "expected exactly one start step, found 2"},
      {"a second start step that leads on",
       TemplateBuilder().step(1).step(2).step(3).step(4).edge(2, 3).edge(3, 4),
       {{}, {}, {0, 1}, {}, {}},
       "expected exactly one start step, found 2"},
      {"a cycle named along its edges from its first step",
       TemplateBuilder().step(1).step(4).step(3).step(2).edge(1, 2).edge(2, 3).edge(3, 4).edge(4,
                                                                                               2),
       {{}, {}, {0}, {}, {{1, 3, 2}}},
       kCycle},
      {"a step looping to itself",
       TemplateBuilder().step(1).step(2).edge(1, 2).edge(2, 2),
       {{}, {}, {0}, {}, {{1}}},
       kCycle},
      {"a cycle no path reaches, and what it leads to",
       TemplateBuilder().step(1).step(2).step(3).step(4).edge(2, 3).edge(3, 2).edge(3, 4),
       {{}, {}, {0}, {1, 2, 3}, {{1, 2}}},
       kCycle},
      {"two cycles, one each",
       TemplateBuilder()
           .step(1)
           .step(2)
           .step(3)
           .step(4)
           .step(5)
           .edge(1, 2)
           .edge(2, 3)
           .edge(3, 2)
           .edge(1, 4)
           .edge(4, 5)
           .edge(5, 4),
       {{}, {}, {0}, {}, {{1, 2}, {3, 4}}},
       kCycle},
      {"no start step",
       TemplateBuilder().step(1).step(2).edge(1, 2).edge(2, 1),
       {{}, {}, {}, {}, {{0, 1}}},
       "expected exactly one start step, found 0"},
      {"a second start step and a cycle",
       TemplateBuilder().step(1).step(2).step(3).step(4).edge(2, 3).edge(3, 4).edge(4, 3),
       {{}, {}, {0, 1}, {}, {{2, 3}}},
       "expected exactly one start step, found 2"},
      {"a repeated id",
       TemplateBuilder().step(1).step(2).step(1).edge(1, 2),
       {{2}, {}, {0}, {}, {}},
       "duplicate step id " + step_id(1)},
      {"edges to and from no step",
       TemplateBuilder().step(1).step(2).edge(1, 2).edge(1, 9).edge(9, 2),
       {{}, {1, 2}, {0}, {}, {}},
       "edge references unknown step " + step_id(1) + " -> " + step_id(9)},
      {"an edge from no step leaves its target a start step",
       TemplateBuilder().step(1).step(2).edge(9, 2),
       {{}, {0}, {0, 1}, {}, {}},
       "edge references unknown step " + step_id(9) + " -> " + step_id(2)},
      {"a repeated id, an edge to no step and a cycle",
       TemplateBuilder().step(1).step(2).step(3).step(2).edge(1, 2).edge(2, 3).edge(3, 2).edge(3,
                                                                                               8),
       {{3}, {3}, {0}, {}, {{1, 2}}},
       "duplicate step id " + step_id(2)},
  };
  // validate_error shows validate's order: a duplicate id before a dangling edge, that before a
  // wrong start-step count, that before a cycle. An edge from an unknown step is not an incoming
  // edge, so its target stays a start step.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto t = test_support::read_template(c.builder);
    const GraphFaults found = find_graph_faults(StepGraph(t));
    EXPECT_EQ(found.duplicate_steps, c.expected.duplicate_steps);
    EXPECT_EQ(found.dangling_edges, c.expected.dangling_edges);
    EXPECT_EQ(found.start_steps, c.expected.start_steps);
    EXPECT_EQ(found.unreachable_steps, c.expected.unreachable_steps);
    EXPECT_EQ(found.cycles, c.expected.cycles);
    const auto valid = validate(t);
    // A sound template gives an empty string on both sides; otherwise validate's message is the
    // fault text behind the prefix "definition invalid: ".
    EXPECT_EQ(valid ? "" : valid.error().message(),
              c.validate_error.empty() ? "" : "definition invalid: " + c.validate_error);
  }
}

// A cycle through a million steps: every part of the walk is iterative.
TEST(GraphFaultsTest, FindsACycleThroughAMillionSteps) {
  constexpr std::uint32_t kSteps = 1'000'000;
  auto t = test_support::chain_template(kSteps, corvane_contracts::Notification{"ops"});
  // An edge from the last step back to the one at position 1 makes positions 1 through 999,999 one
  // cycle, while position 0 still has no incoming edge and stays the only start step.
  t.edges.push_back({t.steps.back().step_id, t.steps[1].step_id, std::nullopt});
  const GraphFaults found = find_graph_faults(StepGraph(t));
  EXPECT_EQ(found.start_steps, (std::vector<std::uint32_t>{0}));
  ASSERT_EQ(found.cycles.size(), 1u);
  // 999,999 steps, listed from position 1, the lowest, round to 999,999, the last.
  EXPECT_EQ(found.cycles[0].size(), kSteps - 1);
  EXPECT_EQ(found.cycles[0].front(), 1u);
  EXPECT_EQ(found.cycles[0].back(), kSteps - 1);
}

}  // namespace
}  // namespace corvane_engine
