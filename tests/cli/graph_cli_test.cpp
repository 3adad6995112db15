// corvanectl graph, end to end: the DOT it prints is what Graphviz draws the
// committed picture from.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "test_support/cli_fixture.hpp"
#include "test_support/run_program.hpp"
#include "test_support/template_builder.hpp"

namespace {

using test_support::CliTest;
using test_support::TemplateBuilder;

// Graphviz's dot from PATH, or empty when it is not installed.
std::string find_dot() {
  // Splits PATH on colons and returns the first entry whose "dot" exists; an unset PATH becomes an
  // empty view, so the loop never runs and the empty result tells the caller to skip.
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    // When no colon is left, find returns npos and substr(0, npos) takes the whole rest, so the
    // last entry is checked too; for "/usr/bin:/bin" the candidates are /usr/bin/dot, then
    // /bin/dot.
    const std::size_t colon = rest.find(':');
    // An empty entry, as in "a::b", gives the relative path "dot", which exists resolves against
    // the current directory.
    const std::filesystem::path candidate = std::filesystem::path(rest.substr(0, colon)) / "dot";
    // Only existence is tested and the first hit wins, so PATH order decides which dot is used.
    if (std::filesystem::exists(candidate)) return candidate.string();
    // After the last entry rest becomes empty, which ends the loop.
    rest = colon == std::string_view::npos ? "" : rest.substr(colon + 1);
  }
  return "";
}

// The graph command must succeed with an empty standard error before dot is looked for, so that
// part runs even where Graphviz is absent; only the picture comparison is skipped.
TEST_F(CliTest, GraphOfTheExampleDrawsTheCommittedPicture) {
  const auto graph = run({"graph", example("change-rollout.json")});
  ASSERT_EQ(graph.exit_status, 0) << graph.err;
  EXPECT_EQ(graph.err, "");
  const std::string dot = find_dot();
  if (dot.empty()) GTEST_SKIP() << "Graphviz's dot is not installed (scripts/setup demo installs it)";
  // The DOT goes through a file in the test's directory, and the SVG dot prints is compared byte
  // for byte with the committed picture.
  const auto drawn = test_support::run_program(dot, {"-Tsvg", write("t.dot", graph.out)});
  ASSERT_EQ(drawn.exit_status, 0) << drawn.err;
  EXPECT_EQ(drawn.out,
            test_support::TempDir::read(std::string(EXAMPLES_DIR) + "/../docs/change-rollout.svg"))
      << "redraw it: corvanectl graph examples/change-rollout.json | dot -Tsvg > "
         "docs/change-rollout.svg";
}

TEST_F(CliTest, GraphPrintsDotOrRefusesAsValidateDoes) {
  // The name mixes quotes and backslashes so that the expected label checks how the graph command
  // escapes them inside a quoted DOT label.
  const std::string one = write("one.json", TemplateBuilder().name(R"(A \"b\"\n)").step(1).json());
  // The whole expected DOT is compared exactly: the graph, node and edge defaults, a point node
  // for the start, one box per step, here the builder's single step, and an edge from the start to
  // it.
  const std::string dot =
      "digraph template {\n"
      "  graph [rankdir=TB, fontname=\"Helvetica\", fontsize=12, labelloc=t, label=\"A "
      "\\\"b\\\"\\\\n "
      "v7 (published)\"];\n"
      "  node [fontname=\"Helvetica\", fontsize=11, style=filled, penwidth=1];\n"
      "  edge [fontname=\"Helvetica\", fontsize=10];\n"
      "  start [shape=point, width=0.2, label=\"\"];\n"
      "  s0 [shape=box, fillcolor=\"#d5f0d5\", label=\"step 1\\nmanual task: Do it\\n(low risk)\", "
      "penwidth=3];\n"
      "  start -> s0;\n"
      "}\n";
  const auto human = run({"graph", one});
  EXPECT_EQ(human.exit_status, 0) << human.err;
  EXPECT_EQ(human.out, dot);
  // With --json the DOT comes back as the string value of "dot", so its line breaks show as \n
  // escapes; only the opening is checked.
  const auto json = run({"--json", "graph", one});
  EXPECT_EQ(json.exit_status, 0) << json.err;
  EXPECT_TRUE(json.out.starts_with("{\"dot\":\"digraph template {\\n  graph [")) << json.out;

  // Each refused input must exit 1 with nothing on standard output and exactly this error. In the
  // cycle case the edges 2→3 and 3→2 form the loop.
  const struct {
    const char* label;
    std::string path;
    std::string error;
  } refused[] = {
      {"cycle",
       write("cycle.json",
             TemplateBuilder().step(1).step(2).step(3).edge(1, 2).edge(2, 3).edge(3, 2).json()),
       "error: definition invalid: step graph contains a cycle (no loop primitive in this "
       "release)\n"},
      {"a ruleset", example("rulesets/change-window.json"),
       "error: template parse: missing field `contract_version` at line 1 column 1\n"},
      {"missing file", "absent.json", "error: absent.json: No such file or directory\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.label);
    const auto r = run({"graph", c.path});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.error);
  }
}

}  // namespace
