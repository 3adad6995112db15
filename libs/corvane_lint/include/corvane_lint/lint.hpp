#pragma once
// Linting a parsed document: a workflow template or a policy ruleset, plain or
// signed. The document must first read as its kind reads anywhere else; lint
// then reports every finding at once, in the order they stand in the text.
// A signed document's payload is linted; its signature is not checked.

#include <string_view>
#include <vector>

#include "corvane_lint/finding.hpp"
#include "json/document.hpp"
#include "json/record.hpp"
#include "tessil_policy/ruleset.hpp"

namespace corvane_lint {

enum class DocumentKind : std::uint8_t { Template, TemplateBundle, Ruleset, SignedRuleset };

// "template", "template bundle", "ruleset", "signed ruleset".
std::string_view document_kind_name(DocumentKind kind);

// What a document holds, told by its top-level keys: an envelope's `payload`
// makes it signed, a ruleset's `ruleset_id` or `rules` (in the payload, for a
// signed one) makes it a ruleset; everything else, records given as arrays
// included, is taken for a template.
DocumentKind recognise(json::Element root);

// Reads `root` as a ruleset, plain or signed as recognise() tells, without
// checking a signature: the reader's error when it is no ruleset.
[[nodiscard]] json::Result<tessil_policy::PolicyRuleset> read_any_ruleset(json::Element root);

// The findings in the document at `root`, read as `kind`, ordered by position.
// A template's `policy_check` actions are held against `ruleset` when given.
// Fails with the reader's error when the document does not read as `kind`.
[[nodiscard]] json::Result<std::vector<Finding>> lint(json::Element root, DocumentKind kind,
                                                      const tessil_policy::PolicyRuleset* ruleset);

}  // namespace corvane_lint
