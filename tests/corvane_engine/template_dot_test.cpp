#include "corvane_engine/template_dot.hpp"

#include <gtest/gtest.h>

#include <string>

#include "test_support/template_reader.hpp"

namespace corvane_engine {
namespace {

using test_support::TemplateBuilder;

TEST(TemplateDotTest, DrawsKindsRisksTheStartAndBranchEdges) {
  const auto t = test_support::read_template(TemplateBuilder()
                                                 .step(1, test_support::branch("region"))
                                                 .step(2, test_support::approval(60), "high")
                                                 .step(3, test_support::timer(5), "standard")
                                                 .edge(1, 2, "eu")
                                                 .edge(1, 3)
                                                 .edge(2, 3, "ignored"));
  EXPECT_EQ(template_dot(t),
            "digraph template {\n"
            "  graph [rankdir=TB, fontname=\"Helvetica\", fontsize=12, labelloc=t, "
            "label=\"Test flow v7 (published)\"];\n"
            "  node [fontname=\"Helvetica\", fontsize=11, style=filled, penwidth=1];\n"
            "  edge [fontname=\"Helvetica\", fontsize=10];\n"
            "  start [shape=point, width=0.2, label=\"\"];\n"
            "  s0 [shape=diamond, fillcolor=\"#d5f0d5\", label=\"step 1\\nbranch on fact "
            "region\\n(low risk)\", penwidth=3];\n"
            "  s1 [shape=hexagon, fillcolor=\"#f6c8c4\", label=\"step 2\\napproval: board, "
            "expires in 60 s\\n(high risk)\"];\n"
            "  s2 [shape=ellipse, fillcolor=\"#fdf1c7\", label=\"step 3\\ntimer: 5 s\\n(standard "
            "risk)\"];\n"
            "  start -> s0;\n"
            "  s0 -> s1 [label=\"when = \\\"eu\\\"\"];\n"
            "  s0 -> s2 [label=\"default\", style=dashed];\n"
            "  s1 -> s2 [label=\"when = \\\"ignored\\\"\"];\n"
            "}\n");
}

// A name can neither end its DOT string nor break or disguise a line: DOT
// sees quotes and backslashes escaped, and line breaks and invisible
// characters arrive already written out, as every message writes them; an
// ampersand cannot start a character reference that Graphviz would expand.
TEST(TemplateDotTest, HostileTextsStayText) {
  const struct {
    const char* label;
    std::string name;
    std::string drawn;  // as it stands in the DOT text
  } cases[] = {
      {"quote and backslash", R"(Q"uote\back)", R"(Q\"uote\\back)"},
      {"a DOT statement", R"("]; evil [label="x)", R"(\"]; evil [label=\"x)"},
      {"line break, tab, return", "a\nb\tc\rd", R"(a\\nb\\tc\\rd)"},
      {"escape and right-to-left override", "\x1b[2J\u202e", R"(\\u{1b}[2J\\u{202e})"},
      {"character references", "a&#10;b&#8238;c&amp;", "a&amp;#10;b&amp;#8238;c&amp;amp;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto t = test_support::read_template(TemplateBuilder().step(1).step(2).edge(1, 2, "w"));
    t.name = c.name;
    t.steps[0].name = c.name;
    t.edges[0].when = c.name;
    const std::string dot = template_dot(t);
    EXPECT_NE(dot.find("label=\"" + c.drawn + " v7 (published)\"];\n"), std::string::npos) << dot;
    EXPECT_NE(dot.find("label=\"" + c.drawn + "\\nmanual task: Do it\\n(low risk)\""),
              std::string::npos)
        << dot;
  }
  // A `when` is quoted inside the label, so its own quotes are escaped twice.
  auto t = test_support::read_template(TemplateBuilder().step(1).step(2).edge(1, 2, "w"));
  t.edges[0].when = "e\"u\\\n";
  EXPECT_NE(template_dot(t).find(R"(s0 -> s1 [label="when = \"e\\\"u\\\\\\n\""];)"),
            std::string::npos);
}

}  // namespace
}  // namespace corvane_engine
