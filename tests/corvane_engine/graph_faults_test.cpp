#include "corvane_engine/graph_faults.hpp"

#include <gtest/gtest.h>

#include "corvane_engine/validate.hpp"
#include "test_support/template_reader.hpp"

namespace corvane_engine {
namespace {

using test_support::TemplateBuilder;
using Positions = std::vector<std::uint32_t>;

GraphFaults faults_of(const TemplateBuilder& builder) {
  return find_graph_faults(test_support::read_template(builder), test_support::kHashKey);
}

TEST(GraphFaultsTest, FindsEveryFaultWithItsPlace) {
  const struct {
    const char* label;
    TemplateBuilder builder;
    GraphFaults expected;
  } cases[] = {
      {"a sound diamond",
       TemplateBuilder().step(1).step(2).step(3).step(4).edge(1, 2).edge(1, 3).edge(2, 4).edge(3,
                                                                                               4),
       {{}, {}, 0, {}, {}}},
      {"a second start step",
       TemplateBuilder().step(1).step(2).step(3).edge(1, 2),
       {{}, {}, 0, {2}, {}}},
      {"a cycle named along its edges from its first step",
       TemplateBuilder().step(1).step(4).step(3).step(2).edge(1, 2).edge(2, 3).edge(3, 4).edge(4,
                                                                                               2),
       {{}, {}, 0, {}, {{1, 3, 2}}}},
      {"a step looping to itself",
       TemplateBuilder().step(1).step(2).edge(1, 2).edge(2, 2),
       {{}, {}, 0, {}, {{1}}}},
      {"a cycle no path reaches, and what it leads to",
       TemplateBuilder().step(1).step(2).step(3).step(4).edge(2, 3).edge(3, 2).edge(3, 4),
       {{}, {}, 0, {1, 2, 3}, {{1, 2}}}},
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
       {{}, {}, 0, {}, {{1, 2}, {3, 4}}}},
      {"no start step",
       TemplateBuilder().step(1).step(2).edge(1, 2).edge(2, 1),
       {{}, {}, std::nullopt, {}, {{0, 1}}}},
      {"a repeated id", TemplateBuilder().step(1).step(2).step(1).edge(1, 2), {{2}, {}, 0, {}, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const GraphFaults found = faults_of(c.builder);
    EXPECT_EQ(found.duplicate_steps, c.expected.duplicate_steps);
    EXPECT_EQ(found.dangling_edges, c.expected.dangling_edges);
    EXPECT_EQ(found.start_step, c.expected.start_step);
    EXPECT_EQ(found.unreachable_steps, c.expected.unreachable_steps);
    EXPECT_EQ(found.cycles, c.expected.cycles);
  }
}

TEST(GraphFaultsTest, ListsEdgesToOrFromNoStep) {
  const GraphFaults found =
      faults_of(TemplateBuilder().step(1).step(2).edge(1, 2).edge(1, 9).edge(9, 2));
  EXPECT_EQ(found.dangling_edges, (Positions{1, 2}));
  EXPECT_TRUE(found.cycles.empty());
}

// What validate refuses, the faults show; what it accepts, they do not.
TEST(GraphFaultsTest, AgreeWithValidation) {
  const TemplateBuilder builders[] = {
      TemplateBuilder().step(1),
      TemplateBuilder().step(1).step(2).step(3).edge(1, 2),
      TemplateBuilder().step(1).step(2).edge(1, 2).edge(2, 1),
      TemplateBuilder().step(1).step(2).step(3).edge(1, 2).edge(2, 3).edge(3, 2),
      TemplateBuilder().step(1).step(2).step(1).edge(1, 2),
      TemplateBuilder().step(1).step(2).edge(1, 2).edge(2, 7),
  };
  for (const TemplateBuilder& builder : builders) {
    SCOPED_TRACE(builder.json());
    const auto t = test_support::read_template(builder);
    const GraphFaults found = find_graph_faults(t, test_support::kHashKey);
    const bool clean = found.duplicate_steps.empty() && found.dangling_edges.empty() &&
                       found.start_step && found.unreachable_steps.empty() && found.cycles.empty();
    EXPECT_EQ(clean, validate(t, test_support::kHashKey).has_value());
  }
}

}  // namespace
}  // namespace corvane_engine
