/*
 * Tests how recognise sorts a parsed document into one of four DocumentKinds by its top-level
 * keys, how document_kind_name names each kind, and how read_any_ruleset reads a ruleset given
 * plain or inside a signed envelope. When a document does not read as a ruleset, the tests check
 * the exact error that read_any_ruleset gives. Documents are built as text by the
 * lint_documents.hpp helpers and parsed before use. Each case table runs under SCOPED_TRACE, so a
 * failure names its case.
 */
#include <gtest/gtest.h>

#include <string>

#include "corvane_lint/lint.hpp"
#include "lint_documents.hpp"

namespace corvane_lint {
namespace {

// A one-step template with no edges, used both plain and wrapped by envelope below.
const std::string kTemplate = flow({step(1, "Start")}, {});
const std::string kRuleset = ruleset({rule("rollout", "update.rollout")});

// Per the cases, "rules" or "ruleset_id" alone makes a ruleset, and a "payload" makes a signed
// document. That signed document is a signed ruleset only when the payload reads as a ruleset by
// those same keys, so "rules_" leaves it a template bundle. Anything else, including a JSON array
// or a bare string, falls back to Template rather than failing.
TEST(DocumentKindTest, IsToldByTheTopLevelKeys) {
  const struct {
    const char* label;
    std::string text;
    DocumentKind kind;
  } cases[] = {
      {"a template", kTemplate, DocumentKind::Template},
      {"a template given as an array", R"([1, "x"])", DocumentKind::Template},
      {"no object at all", R"("text")", DocumentKind::Template},
      {"an object of unknown keys", R"({"name": "x"})", DocumentKind::Template},
      {"a ruleset", kRuleset, DocumentKind::Ruleset},
      {"rules alone", R"({"rules": []})", DocumentKind::Ruleset},
      {"a ruleset id alone", R"({"ruleset_id": "x"})", DocumentKind::Ruleset},
      {"a signed template", envelope(kTemplate), DocumentKind::TemplateBundle},
      {"a signed ruleset", envelope(kRuleset), DocumentKind::SignedRuleset},
      {"a payload of no ruleset", R"({"payload": {"rules_": []}})", DocumentKind::TemplateBundle},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const json::Document document = parse(c.text);
    EXPECT_EQ(recognise(document.root()), c.kind);
  }
}

TEST(DocumentKindTest, NamesEachKind) {
  const struct {
    DocumentKind kind;
    const char* name;
  } cases[] = {
      {DocumentKind::Template, "template"},
      {DocumentKind::TemplateBundle, "template bundle"},
      {DocumentKind::Ruleset, "ruleset"},
      {DocumentKind::SignedRuleset, "signed ruleset"},
  };
  for (const auto& c : cases) EXPECT_EQ(document_kind_name(c.kind), c.name);
}

// Both texts must yield the one rule "rollout", so the envelope's payload is unwrapped before the
// rules are read.
TEST(DocumentKindTest, ReadsARulesetPlainOrSigned) {
  for (const std::string& text : {kRuleset, envelope(kRuleset)}) {
    SCOPED_TRACE(text);
    const json::Document document = parse(text);
    const auto read = read_any_ruleset(document.root());
    // ASSERT stops the loop body before read-> is dereferenced on an error result.
    ASSERT_TRUE(read.has_value()) << read.error().message();
    ASSERT_EQ(read->rules.size(), 1U);
    EXPECT_EQ(read->rules[0].rule_id, "rollout");
  }
}

TEST(DocumentKindTest, RefusesARulesetThatDoesNotRead) {
  const struct {
    const char* label;
    std::string text;
    std::string error;
  } cases[] = {
      {"a template", kTemplate, "missing field `ruleset_id` at line 1 column 1"},
      {"a signed template", envelope(kTemplate), "missing field `ruleset_id` at line 1 column 1"},
      {"a ruleset without its product",
       R"({"ruleset_id": "4d2f7c1e-8b3a-4e59-a6d0-2c9e71f0b8a4", "rules": []})",
       "missing field `product_id` at line 1 column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const json::Document document = parse(c.text);
    const auto read = read_any_ruleset(document.root());
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message(), c.error);
  }
}

}  // namespace
}  // namespace corvane_lint
