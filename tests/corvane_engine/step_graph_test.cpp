#include "step_graph.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "test_support/template_reader.hpp"

namespace corvane_engine {
namespace {

using test_support::read_template;
using test_support::step_id;
using test_support::TemplateBuilder;

std::vector<std::uint32_t> outgoing(const StepGraph& graph, std::uint32_t step) {
  const auto edges = graph.outgoing(step);
  return {edges.begin(), edges.end()};
}

TEST(StepGraphTest, GroupsEdgesBySourceInTemplateOrder) {
  const auto t = read_template(
      TemplateBuilder().step(1).step(2).step(3).edge(2, 3).edge(1, 3).edge(1, 2).edge(2, 3));
  const StepGraph graph(t);
  EXPECT_EQ(outgoing(graph, 0), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(outgoing(graph, 1), (std::vector<std::uint32_t>{0, 3}));
  EXPECT_TRUE(outgoing(graph, 2).empty());
  EXPECT_EQ(graph.target(2), 1u);
  EXPECT_EQ(graph.incoming_count(2), 3u);
  EXPECT_EQ(graph.start_step(), 0u);
  EXPECT_FALSE(graph.first_duplicate().has_value());
  EXPECT_FALSE(graph.first_dangling_edge().has_value());
}

TEST(StepGraphTest, FindsTheFirstStepOfAnIdAndNotesWhatDoesNotJoin) {
  // Step 2 appears twice; the edge to it counts for both, and its edges
  // belong to the first.
  auto t = read_template(TemplateBuilder().step(1).step(2).step(3).edge(1, 2).edge(2, 9).edge(2, 3));
  t.steps[2].step_id = t.steps[1].step_id;
  const StepGraph graph(t);
  EXPECT_EQ(graph.find(t.steps[1].step_id), 1u);
  EXPECT_FALSE(graph.find(corvane_contracts::StepId::parse(step_id(9)).value()).has_value());
  EXPECT_EQ(graph.first_duplicate(), 2u);
  EXPECT_EQ(graph.first_dangling_edge(), 1u);
  EXPECT_FALSE(graph.target(1).has_value());
  EXPECT_TRUE(graph.has_incoming(2));
  EXPECT_EQ(outgoing(graph, 1), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_TRUE(outgoing(graph, 2).empty());
}

TEST(StepGraphTest, HasNoStartWhenEveryStepHasAnIncomingEdge) {
  const auto t = read_template(TemplateBuilder().step(1).step(2).edge(1, 2).edge(2, 1));
  EXPECT_FALSE(StepGraph(t).start_step().has_value());
  EXPECT_FALSE(StepGraph(read_template(TemplateBuilder())).start_step().has_value());
}

}  // namespace
}  // namespace corvane_engine
