#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "corvane_lint/finding.hpp"
#include "corvane_lint/lint.hpp"
#include "lint_documents.hpp"

namespace corvane_lint {
namespace {

TEST(FindingsTest, NamesEachSeverity) {
  EXPECT_EQ(severity_name(Severity::Error), "error");
  EXPECT_EQ(severity_name(Severity::Warning), "warning");
}

// Findings stand in the order of the text, whichever check made them, each at
// the line and column of what it is about: a key where the key is, a value
// where the value is.
TEST(FindingsTest, AreOrderedAndPlacedAsTheTextStands) {
  const std::string text =
      "{\"ruleset_id\":\"4d2f7c1e-8b3a-4e59-a6d0-2c9e71f0b8a4\",\"product_id\":\"corvane\","
      "\"version\":1,\"rules\":[\n"
      "  {\"rule_id\":\"any\",\"action\":\"corvane:update.rollout\",\"effect\":\"allow\"},\n"
      "  {\"rule_id\":\"later\",\"rule_name\":\"\",\"action\":\"corvane:update.rollout\","
      "\"effect\":\"deny\",\"efect\":\"x\"}]}";
  const json::Document document = parse(text);
  const auto findings = lint_as(document.root(), DocumentKind::Ruleset, nullptr);
  ASSERT_TRUE(findings.has_value()) << findings.error().message();
  std::vector<std::pair<std::string, std::string>> placed;
  for (const Finding& finding : *findings) {
    placed.emplace_back(std::string(finding.code), std::to_string(finding.position.line) + ":" +
                                                       std::to_string(finding.position.column));
  }
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"shadowed-rule", "3:3"}, {"empty-name", "3:34"}, {"unknown-key", "3:87"}};
  EXPECT_EQ(placed, expected);
}

// A template written on one line: the checks meet the later step's empty name
// before the earlier step's timer, and the findings still stand by column.
TEST(FindingsTest, OnOneLineAreOrderedByColumn) {
  std::string text = flow({step(1, "Wait", test_support::timer(0)), step(2, "")}, {edge(1, 2)});
  std::ranges::replace(text, '\n', ' ');
  const json::Document document = parse(text);
  const auto findings = lint_as(document.root(), DocumentKind::Template, nullptr);
  ASSERT_TRUE(findings.has_value()) << findings.error().message();
  std::vector<std::string> codes;
  for (const Finding& finding : *findings) {
    EXPECT_EQ(finding.position.line, 1U) << finding.code;
    codes.emplace_back(finding.code);
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"not-positive", "empty-name"}));
  ASSERT_EQ(findings->size(), 2U);
  EXPECT_LT((*findings)[0].position.column, (*findings)[1].position.column);
}

// A key's pointer escapes "~" and "/" (RFC 6901), so it names that key alone.
TEST(FindingsTest, PointToKeysAsJsonPointersDo) {
  const json::Document document =
      parse(flow({step(1, "Start", test_support::manual_task(), R"(,"a/b~c":1)")}, {}));
  const auto findings = lint_as(document.root(), DocumentKind::Template, nullptr);
  ASSERT_TRUE(findings.has_value()) << findings.error().message();
  ASSERT_EQ(findings->size(), 1U);
  EXPECT_EQ((*findings)[0].pointer, "/steps/0/a~1b~0c");
}

// Lint reads a document as its kind reads anywhere else, and fails as that
// reader fails.
TEST(FindingsTest, OfADocumentThatDoesNotReadAsItsKindAreNone) {
  const std::string signed_template = envelope(flow({step(1, "Start")}, {}));
  const struct {
    const char* label;
    std::string text;
    DocumentKind kind;
    std::string error;
  } cases[] = {
      {"a template without steps", R"({"name": "x"})", DocumentKind::Template,
       "missing field `contract_version` at line 1 column 1"},
      {"a ruleset read as a template", ruleset({}), DocumentKind::Template,
       "missing field `contract_version` at line 1 column 1"},
      {"a template read as a ruleset", flow({step(1, "Start")}, {}), DocumentKind::Ruleset,
       "missing field `ruleset_id` at line 1 column 1"},
      {"a bundle without a signature", R"({"payload": {}})", DocumentKind::TemplateBundle,
       "missing field `format_version` at line 1 column 1"},
      {"a signed ruleset of a template", signed_template, DocumentKind::SignedRuleset,
       "missing field `ruleset_id` at line 1 column " +
           std::to_string(signed_template.find("\"payload\":") + 11)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const json::Document document = parse(c.text);
    const auto findings = lint_as(document.root(), c.kind, nullptr);
    ASSERT_FALSE(findings.has_value());
    EXPECT_EQ(findings.error().message(), c.error);
  }
}

}  // namespace
}  // namespace corvane_lint
