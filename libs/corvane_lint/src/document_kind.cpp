/*
 * Tells a parsed document's kind from its top-level keys and lints it as that kind. Each kind is
 * first read by its own reader, and that reader's error ends the lint with no findings. Then its
 * keys and contents are checked into one Findings list, which is returned sorted by position. For
 * a signed document, the envelope's keys are checked at the root, while the payload's keys and
 * contents are checked at the payload's place, so their pointers lead into `/payload`.
 */
#include "corvane_bundle/bundle.hpp"
#include "corvane_lint/lint.hpp"
#include "known_keys.hpp"
#include "ruleset_lint.hpp"
#include "template_lint.hpp"
#include "tessil_error/try.hpp"
#include "tessil_policy/signed_ruleset.hpp"

namespace corvane_lint {
namespace {

// A non-object never has a key, so a record given as an array never counts as a ruleset or
// envelope.
bool has_key(json::Element object, std::string_view key) {
  if (object.type() != json::Type::Object) return false;
  for (std::size_t m = 0; m < object.size(); ++m) {
    if (object.member(m).key() == key) return true;
  }
  return false;
}

bool is_ruleset(json::Element object) {
  return has_key(object, "ruleset_id") || has_key(object, "rules");
}

// Dereferences without checking. It is used only where the envelope is known to hold a payload: in
// recognise after has_key found it, and in lint after the envelope's reader accepted the document.
Place payload_of(const Place& envelope) {
  return *envelope.field(tessil_crypto::kSignedEnvelopeKeys, "payload");
}

}  // namespace

std::string_view document_kind_name(DocumentKind kind) {
  switch (kind) {
    case DocumentKind::Template:
      return "template";
    case DocumentKind::TemplateBundle:
      return "template bundle";
    case DocumentKind::Ruleset:
      return "ruleset";
    case DocumentKind::SignedRuleset:
      return "signed ruleset";
  }
  return {};
}

DocumentKind recognise(json::Element root) {
  // An envelope is told apart only by what its payload holds: ruleset keys make it a signed
  // ruleset, and anything else makes it a template bundle.
  if (has_key(root, "payload")) {
    const Place payload = payload_of(Place{root, ""});
    return is_ruleset(payload.element) ? DocumentKind::SignedRuleset : DocumentKind::TemplateBundle;
  }
  return is_ruleset(root) ? DocumentKind::Ruleset : DocumentKind::Template;
}

json::Result<tessil_policy::PolicyRuleset> read_any_ruleset(json::Element root) {
  if (recognise(root) == DocumentKind::SignedRuleset) {
    // TRY returns the signed reader's error as is; on success only the payload is kept.
    return TRY(tessil_policy::read_signed_policy_ruleset(root)).payload;
  }
  return tessil_policy::read_policy_ruleset(root);
}

json::Result<std::vector<Finding>> lint(json::Element root, DocumentKind kind,
                                        const tessil_policy::PolicyRuleset* ruleset) {
  // The empty pointer is the whole document, so child pointers start as "/key".
  const Place document{root, ""};
  Findings findings;
  switch (kind) {
    case DocumentKind::Template: {
      // A template that does not read returns the reader's error in place of findings.
      const auto workflow_template = TRY(corvane_contracts::read_workflow_template(root));
      check_template_keys(document, findings);
      lint_template(workflow_template, document, ruleset, findings);
      break;
    }
    case DocumentKind::TemplateBundle: {
      const auto bundle = TRY(corvane_bundle::read_template_bundle(root));
      check_envelope_keys(document, findings);
      // The payload's place is looked up again for each call; both lookups find the same member.
      check_template_keys(payload_of(document), findings);
      lint_template(bundle.payload, payload_of(document), ruleset, findings);
      break;
    }
    case DocumentKind::Ruleset: {
      const auto read = TRY(tessil_policy::read_policy_ruleset(root));
      check_ruleset_keys(document, findings);
      lint_ruleset(read, document, findings);
      break;
    }
    case DocumentKind::SignedRuleset: {
      const auto signed_ruleset = TRY(tessil_policy::read_signed_policy_ruleset(root));
      check_envelope_keys(document, findings);
      check_ruleset_keys(payload_of(document), findings);
      lint_ruleset(signed_ruleset.payload, payload_of(document), findings);
      break;
    }
  }
  // Checks add findings in their own order; sorting here puts them in text order.
  return std::move(findings).take_sorted();
}

}  // namespace corvane_lint
