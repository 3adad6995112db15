/*
 * Checks StepGraph, an index built from a template that maps step ids to positions, resolves each
 * edge's target, groups edge indices by source step, counts incoming edges, finds the start step,
 * and records duplicate step positions and edges that join no step. A repeated id resolves to the
 * first position holding it, and an edge with an unknown end is dangling. A randomized test
 * compares every answer with a plain std::map built from the same template, with edges both in
 * order and shuffled. The last test covers branch_edge, which picks one of a step's outgoing edges
 * by a fact value.
 */
#include "corvane_engine/step_graph.hpp"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <string_view>
#include <vector>

#include "test_support/template_reader.hpp"

namespace corvane_engine {
namespace {

using test_support::read_template;
using test_support::step_id;
using test_support::TemplateBuilder;

std::vector<std::uint32_t> positions(std::span<const std::uint32_t> span) {
  return {span.begin(), span.end()};
}

// Returns the indices into t.edges of the edges that leave the step at this position.
std::vector<std::uint32_t> outgoing(const StepGraph& graph, std::uint32_t step) {
  return positions(graph.outgoing(step));
}

// Steps 1, 2, 3 sit at positions 0, 1, 2. Edges 1 and 2 leave step 1 and edges 0 and 3 leave step
// 2, each list in template order. Step 3 is the target of edges 0, 1 and 3, so the two parallel
// 2->3 edges both count toward its three incoming edges.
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
  EXPECT_TRUE(graph.duplicate_steps().empty());
  EXPECT_TRUE(graph.dangling_edges().empty());
}

TEST(StepGraphTest, FindsTheFirstStepOfAnIdAndNotesWhatDoesNotJoin) {
  // Step 2 appears twice; the edge to it counts for both, and its edges
  // belong to the first.
  auto t =
      read_template(TemplateBuilder().step(1).step(2).step(3).edge(1, 2).edge(2, 9).edge(2, 3));
  // Position 2 now carries step 2's id, so no step holds step 3's id any more.
  t.steps[2].step_id = t.steps[1].step_id;
  const StepGraph graph(t);
  EXPECT_EQ(graph.find(t.steps[1].step_id), 1u);
  EXPECT_FALSE(graph.find(corvane_contracts::StepId::parse(step_id(9)).value()).has_value());
  EXPECT_EQ(positions(graph.duplicate_steps()), (std::vector<std::uint32_t>{2}));
  EXPECT_TRUE(graph.is_duplicate(2));
  EXPECT_FALSE(graph.is_duplicate(1));
  // Step 3's id is gone, so the edge to it joins nothing either.
  EXPECT_EQ(positions(graph.dangling_edges()), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_FALSE(graph.target(1).has_value());
  // has_incoming holds for the duplicate at position 2 even though edge 0 resolves to position 1.
  EXPECT_TRUE(graph.has_incoming(2));
  // Edges 1 and 2 leave id 2 and are grouped under position 1, the first step with that id; the
  // duplicate gets none.
  EXPECT_EQ(outgoing(graph, 1), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_TRUE(outgoing(graph, 2).empty());
}

TEST(StepGraphTest, HasNoStartWhenEveryStepHasAnIncomingEdge) {
  const auto t = read_template(TemplateBuilder().step(1).step(2).edge(1, 2).edge(2, 1));
  EXPECT_FALSE(StepGraph(t).start_step().has_value());
  EXPECT_FALSE(StepGraph(read_template(TemplateBuilder())).start_step().has_value());
}

TEST(StepGraphTest, AnEdgeBesideADuplicateFindsTheFirstStepOfItsId) {
  // Steps A B C B': the edge C -> B is looked for beside C first, where B'
  // stands, and must still lead to B.
  auto t = read_template(TemplateBuilder().step(1).step(2).step(3).step(4).edge(1, 2).edge(3, 2));
  t.steps[3].step_id = t.steps[1].step_id;
  const StepGraph graph(t);
  EXPECT_EQ(graph.target(1), 1u);
  // Both edges resolve to position 1, and the later step sharing B's id gets no incoming edge.
  EXPECT_EQ(graph.incoming_count(1), 2u);
  EXPECT_EQ(graph.incoming_count(3), 0u);
  EXPECT_EQ(outgoing(graph, 2), (std::vector<std::uint32_t>{1}));
}

// Every answer of the graph against a plain map from id to first position, on
// templates in the orders the graph guesses well and badly.
TEST(StepGraphTest, AgreesWithAPlainIndexWhateverTheEdgeOrder) {
  // A fixed seed means the shuffled pass always uses the same edge order, so a failure can be
  // replayed.
  std::mt19937 random(7);
  for (const bool shuffled : {false, true}) {
    constexpr int kSteps = 3000;
    TemplateBuilder builder;
    for (int n = 0; n < kSteps; ++n) builder.step(n);
    std::vector<std::pair<int, int>> edges;
    // Each step links to the next one. Every third step also skips one ahead, and every seventh
    // step gets an edge from step 0, including a self-edge when n is 0. This gives fan-out, fan-in
    // and parallel paths.
    for (int n = 0; n + 1 < kSteps; ++n) {
      edges.emplace_back(n, n + 1);
      if (n % 3 == 0) edges.emplace_back(n, n + 2);
      if (n % 7 == 0) edges.emplace_back(0, n);
    }
    edges.emplace_back(5, kSteps + 1);  // leads nowhere
    if (shuffled) std::shuffle(edges.begin(), edges.end(), random);
    for (const auto& [from, to] : edges) builder.edge(from, to);
    // The positions 100, 311, 522 and so on then take the id of the step 37 places earlier. This
    // creates duplicates and also removes their own ids, so edges into those ids dangle.
    auto t = read_template(builder);
    // Some steps share the id of an earlier one.
    for (int n = 100; n < kSteps; n += 211) t.steps[n].step_id = t.steps[n - 37].step_id;

    // In the reference index, try_emplace keeps the first position of each id, and any later
    // position with an id already seen is a duplicate, collected in ascending order.
    std::map<corvane_contracts::StepId, std::uint32_t> first;
    std::vector<std::uint32_t> duplicates;
    for (std::uint32_t i = 0; i < t.steps.size(); ++i) {
      if (!first.try_emplace(t.steps[i].step_id, i).second) duplicates.push_back(i);
    }
    const StepGraph graph(t);
    std::vector<std::uint32_t> incoming(t.steps.size(), 0);
    std::map<std::uint32_t, std::vector<std::uint32_t>> leaving;
    std::vector<std::uint32_t> dangling;
    // An unknown target gives no target, and a known one adds to that position's incoming count.
    // Edges are grouped under the first position of their source, and an unknown end on either
    // side makes the edge dangling.
    for (std::uint32_t e = 0; e < t.edges.size(); ++e) {
      const auto to = first.find(t.edges[e].to);
      const auto from = first.find(t.edges[e].from);
      if (to == first.end()) {
        ASSERT_FALSE(graph.target(e).has_value()) << e;
      } else {
        ASSERT_EQ(graph.target(e), to->second) << e;
        ++incoming[to->second];
      }
      if (from != first.end()) leaving[from->second].push_back(e);
      if (from == first.end() || to == first.end()) dangling.push_back(e);
    }
    for (std::uint32_t i = 0; i < t.steps.size(); ++i) {
      ASSERT_EQ(graph.find(t.steps[i].step_id), first.at(t.steps[i].step_id)) << i;
      ASSERT_EQ(graph.incoming_count(i), incoming[i]) << i;
      // leaving[i] inserts an empty list for a step with no leaving edges, which matches an empty
      // outgoing span.
      ASSERT_EQ(outgoing(graph, i), leaving[i]) << i;
    }
    EXPECT_EQ(positions(graph.duplicate_steps()), duplicates);
    EXPECT_EQ(positions(graph.dangling_edges()), dangling);
    // Keeps the comparison from being vacuous: the edge to kSteps + 1 and the edges into replaced
    // ids must appear as dangling.
    EXPECT_FALSE(dangling.empty());
  }
}

// Ids that share their first or last eight bytes, or differ in one bit only,
// are told apart: the index compares whole ids.
TEST(StepGraphTest, TellsApartIdsThatDifferInOneHalf) {
  auto t = read_template(TemplateBuilder().step(1).step(2).step(3).step(4));
  // Builds an id whose 16 bytes are zero except the first and last, so pairs of ids can share one
  // half and differ in the other.
  const auto with_bytes = [](std::uint8_t high, std::uint8_t low) {
    std::array<std::uint8_t, 16> bytes{};
    bytes[0] = high;
    bytes[15] = low;
    return corvane_contracts::StepId::from_uuid(tessil_contracts::Uuid::from_bytes(bytes));
  };
  t.steps[0].step_id = with_bytes(1, 1);
  t.steps[1].step_id = with_bytes(1, 2);
  t.steps[2].step_id = with_bytes(2, 1);
  t.steps[3].step_id = with_bytes(0, 0);
  const StepGraph graph(t);
  for (std::uint32_t i = 0; i < t.steps.size(); ++i) EXPECT_EQ(graph.find(t.steps[i].step_id), i);
  EXPECT_FALSE(graph.find(with_bytes(2, 2)).has_value());
  EXPECT_TRUE(graph.duplicate_steps().empty());
}

// A matching when wins, and the first one wins if several edges match; otherwise the first edge
// without a when is taken. With no fact, an edge whose when is empty is passed over, yet an empty
// fact matches it ahead of the default. With no match and no default, the result is empty.
TEST(StepGraphTest, BranchTakesTheEdgeItsFactNamesElseTheFirstWithoutWhen) {
  const struct {
    const char* label;
    TemplateBuilder builder;
    std::optional<std::string_view> fact_value;
    std::optional<std::uint32_t> edge;
  } cases[] = {
      {"the value a when names",
       TemplateBuilder().step(1).step(2).step(3).edge(1, 2).edge(1, 3, "eu"), "eu", 1},
      {"the first of two edges that name it",
       TemplateBuilder().step(1).step(2).step(3).edge(1, 2, "eu").edge(1, 3, "eu"), "eu", 0},
      {"a value no when names",
       TemplateBuilder().step(1).step(2).step(3).step(4).edge(1, 2, "eu").edge(1, 3).edge(1, 4),
       "us", 1},
      {"no value", TemplateBuilder().step(1).step(2).step(3).edge(1, 2, "").edge(1, 3), {}, 1},
      {"the empty value", TemplateBuilder().step(1).step(2).step(3).edge(1, 2).edge(1, 3, ""), "",
       1},
      {"nothing to take", TemplateBuilder().step(1).step(2).edge(1, 2, "eu"), "us", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto t = read_template(c.builder);
    const StepGraph graph(t);
    EXPECT_EQ(branch_edge(t, graph.outgoing(0), c.fact_value), c.edge);
  }
}

}  // namespace
}  // namespace corvane_engine
