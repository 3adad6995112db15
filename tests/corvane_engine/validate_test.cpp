/*
 * Checks validate on templates built with TemplateBuilder. Well-formed graphs must pass, including
 * parallel edges, a start step listed last, a branch without a default edge, and durations at both
 * ends of their range. Each broken template must fail with DefinitionInvalid and a message naming
 * the first broken rule. The failing cases fix the order of checks: an empty step list, then per
 * step a duplicate id before that step's duration, then edges to unknown steps, then the number of
 * start steps, then cycles.
 */
#include "corvane_engine/validate.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "json/document.hpp"
#include "test_support/template_reader.hpp"

namespace corvane_engine {
namespace {

using test_support::approval;
using test_support::step_id;
using test_support::TemplateBuilder;
using test_support::timer;

corvane_contracts::WorkflowTemplate read(const TemplateBuilder& builder) {
  return test_support::read_template(builder);
}

// Extremes of long long, so duration checks see the largest value that must pass and the most
// negative value that must fail.
constexpr long long kLongest = std::numeric_limits<long long>::max();
constexpr long long kMostNegative = std::numeric_limits<long long>::min();

TEST(ValidateTest, AcceptsWellFormedGraphs) {
  const struct {
    const char* label;
    TemplateBuilder builder;
  } cases[] = {
      {"one step, no edges", TemplateBuilder().step(1)},
      {"chain", TemplateBuilder().step(1).step(2).step(3).edge(1, 2).edge(2, 3)},
      {"diamond", TemplateBuilder().step(1).step(2).step(3).step(4).edge(1, 2).edge(1, 3).edge(2, 4).edge(3, 4)},
      {"parallel edges", TemplateBuilder().step(1).step(2).edge(1, 2).edge(1, 2)},
      {"smallest positive durations", TemplateBuilder().step(1, approval(1)).step(2, timer(1)).edge(1, 2)},
      {"largest durations",
       TemplateBuilder().step(1, approval(kLongest)).step(2, timer(kLongest)).edge(1, 2)},
      {"start step listed last", TemplateBuilder().step(2).step(1).edge(1, 2)},
      {"branch without default edge", TemplateBuilder().step(1, test_support::branch("x")).step(2).edge(1, 2, "y")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto result = validate(read(c.builder));
    EXPECT_TRUE(result.has_value()) << result.error().message();
  }
}

// Step 1's zero timer is reported before step 2 repeats its id. A repeated id is reported before
// that step's own bad timer or a later step's, so steps are checked one at a time in template
// order. A two-step cycle fails on finding no start step before any cycle check runs.
TEST(ValidateTest, ReportsTheFirstBrokenRule) {
  // The text each message is expected to show for the endpoint built from 99, which matches no
  // step.
  const std::string unknown = "00000000-0000-4000-8000-000000000099";
  const struct {
    const char* label;
    TemplateBuilder builder;
    std::string error;
  } cases[] = {
      {"no steps", TemplateBuilder(), "no steps"},
      {"no steps but edges", TemplateBuilder().edge(1, 2), "no steps"},
      {"duplicate id before edges", TemplateBuilder().step(1).step(1).edge(1, 99),
       "duplicate step id " + step_id(1)},
      {"zero timer in first step before duplicate in second",
       TemplateBuilder().step(1, timer(0)).step(1), "timer must be positive"},
      {"duplicate before a later bad duration",
       TemplateBuilder().step(1).step(1).step(2, timer(0)), "duplicate step id " + step_id(1)},
      {"duplicate step with its own bad timer", TemplateBuilder().step(1).step(1, timer(0)),
       "duplicate step id " + step_id(1)},
      {"approval expiry zero", TemplateBuilder().step(1, approval(0)),
       "approval expiry must be positive"},
      {"negative timer", TemplateBuilder().step(1, timer(-5)), "timer must be positive"},
      {"most negative approval expiry", TemplateBuilder().step(1, approval(kMostNegative)),
       "approval expiry must be positive"},
      {"most negative timer", TemplateBuilder().step(1, timer(kMostNegative)),
       "timer must be positive"},
      {"edge to unknown step", TemplateBuilder().step(1).edge(1, 99),
       "edge references unknown step " + step_id(1) + " -> " + unknown},
      {"edge from unknown step", TemplateBuilder().step(1).edge(99, 1),
       "edge references unknown step " + unknown + " -> " + step_id(1)},
      {"two start steps", TemplateBuilder().step(1).step(2).step(3).edge(1, 2),
       "expected exactly one start step, found 2"},
      {"two steps without edges", TemplateBuilder().step(1).step(2),
       "expected exactly one start step, found 2"},
      {"no start step (counted before the cycle)",
       TemplateBuilder().step(1).step(2).edge(1, 2).edge(2, 1),
       "expected exactly one start step, found 0"},
      {"cycle behind a valid start",
       TemplateBuilder().step(1).step(2).step(3).edge(1, 2).edge(2, 3).edge(3, 2),
       "step graph contains a cycle (no loop primitive in this release)"},
      {"self-loop", TemplateBuilder().step(1).step(2).edge(1, 2).edge(2, 2),
       "step graph contains a cycle (no loop primitive in this release)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto result = validate(read(c.builder));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), EngineErrorKind::DefinitionInvalid);
    // Every message is the broken rule prefixed with "definition invalid: ".
    EXPECT_EQ(result.error().message(), "definition invalid: " + c.error);
  }
}

}  // namespace
}  // namespace corvane_engine
