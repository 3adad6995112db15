// lint: a strict reading of a template or a ruleset, for the people who write
// them. The readers ignore what they do not know and validation checks only
// what a run cannot do without; lint reports the rest, every finding at once.

#include <memory>
#include <optional>
#include <string>

#include "cli.hpp"
#include "commands.hpp"
#include "corvane_lint/lint.hpp"
#include "error_text.hpp"
#include "files.hpp"
#include "json/quoted.hpp"
#include "json/writer.hpp"
#include "output.hpp"
#include "tessil_error/try.hpp"

namespace corvanectl {
namespace {

using corvane_lint::DocumentKind;
using corvane_lint::Finding;
using corvane_lint::Severity;

// Long help for the command; the exit status it promises is run_lint's: an error text when any
// finding is an error, Done otherwise.
constexpr const char* kLintLongAbout =
    "Lint a workflow template or a policy ruleset: report every finding at once, each with its "
    "line:column, JSON pointer, severity, code and a fix.\n\n"
    "FILE may be a template, a template bundle, a ruleset or a signed ruleset; which one is told "
    "by its keys (an envelope's `payload`; a ruleset's `ruleset_id` or `rules`), and the summary "
    "line names it. A signed document's payload is linted; its signature is not checked. With "
    "`--ruleset`, each `policy_check` action of a template is held against the rules of that "
    "ruleset (plain or signed).\n\n"
    "Exit status 1 when an error is found, 0 when there are only warnings or none. A file that "
    "does not read as its kind fails as `validate` (or `policy sign`) fails on it.";

// Filled in by the option parser through the shared pointer made in declare_lint_command, and read
// by run_lint when the command runs; ruleset stays empty without --ruleset.
struct Lint {
  std::string file;
  std::optional<std::string> ruleset;
};

// The error prefix of a document that does not read as its kind, as the
// commands that read that kind word it.
std::string parse_prefix(DocumentKind kind) {
  // Both ruleset kinds share one prefix, so a signed ruleset that fails to read is worded like a
  // plain one; the trailing return only covers a value outside the enum.
  switch (kind) {
    case DocumentKind::Template:
      return "template parse: ";
    case DocumentKind::TemplateBundle:
      return "bundle parse: ";
    case DocumentKind::Ruleset:
    case DocumentKind::SignedRuleset:
      return "ruleset parse: ";
  }
  return {};
}

// Reads and parses FILE. Until its kind is known, a text that is no JSON at
// all fails as validate fails on it.
std::expected<json::Document, std::string> read_document(const std::string& file,
                                                         std::string_view prefix) {
  // The read is capped at kDocumentLimit, and error_text words a read failure as the other
  // commands do.
  auto bytes = read_file(file, kDocumentLimit);
  if (!bytes) return error_text(bytes.error());
  // The prefix is chosen by the caller; run_lint passes the template prefix, because the kind is
  // only known after parsing.
  auto document = json::Document::parse(std::move(*bytes), json::Texts::composed);
  if (!document) return std::unexpected(std::string(prefix) + document.error().message());
  return std::move(*document);
}

std::expected<tessil_policy::PolicyRuleset, std::string> read_ruleset(const std::string& file) {
  const auto document = TRY(read_document(file, parse_prefix(DocumentKind::Ruleset)));
  // Plain and signed rulesets are both accepted here, and a reader error gets the ruleset prefix,
  // as for a file that fails to parse.
  auto ruleset = corvane_lint::read_any_ruleset(document.root());
  if (!ruleset)
    return std::unexpected(parse_prefix(DocumentKind::Ruleset) + ruleset.error().message());
  return std::move(*ruleset);
}

// One entry of the result's findings array, holding every field that the human line also shows.
json::Value finding_json(const Finding& finding) {
  json::Object object;
  object.add("line", json::Value::unsigned_integer(finding.position.line));
  object.add("column", json::Value::unsigned_integer(finding.position.column));
  object.add("pointer", finding.pointer);
  object.add("severity", std::string(corvane_lint::severity_name(finding.severity)));
  object.add("code", std::string(finding.code));
  object.add("message", finding.message);
  object.add("fix", finding.fix);
  return json::Value(std::move(object));
}

// For example "rules.json:3:7: warning CODE: message — fix"; file arrives already escaped from
// run_lint, and message and fix are escaped here.
std::string finding_line(const std::string& file, const Finding& finding) {
  return file + ":" + std::to_string(finding.position.line) + ":" +
         std::to_string(finding.position.column) + ": " +
         std::string(corvane_lint::severity_name(finding.severity)) + " " +
         std::string(finding.code) + ": " + json::escape_for_display(finding.message) + " \u2014 " +
         json::escape_for_display(finding.fix);
}

CommandResult run_lint(const Context& context, const Lint& args) {
  // As for run, a ruleset problem is reported before the file is read.
  std::optional<tessil_policy::PolicyRuleset> ruleset;
  // Reading the ruleset first means a bad --ruleset is reported even when FILE is also unreadable.
  if (args.ruleset) ruleset = TRY(read_ruleset(*args.ruleset));
  const auto document = TRY(read_document(args.file, parse_prefix(DocumentKind::Template)));
  const DocumentKind kind = corvane_lint::recognise(document.root());
  const std::string file = json::escape_for_display(args.file);
  // Rejected before linting: --ruleset can only be held against a template or a template bundle.
  if (ruleset && (kind == DocumentKind::Ruleset || kind == DocumentKind::SignedRuleset)) {
    return std::unexpected("--ruleset applies to templates, and " + file + " is a " +
                           std::string(corvane_lint::document_kind_name(kind)));
  }
  // A null pointer means no ruleset check. An error here means the document does not read as the
  // kind it was recognised as, so it gets that kind's prefix.
  const auto findings = corvane_lint::lint(document.root(), kind, ruleset ? &*ruleset : nullptr);
  if (!findings) return std::unexpected(parse_prefix(kind) + findings.error().message());

  std::size_t errors = 0;
  json::Array list;
  std::string human;
  for (const Finding& finding : *findings) {
    // Only Severity::Error counts as an error; every other finding is counted as a warning at the
    // next step.
    errors += finding.severity == Severity::Error ? 1 : 0;
    list.push_back(finding_json(finding));
    human += finding_line(file, finding) + "\n";
  }
  // For example, 5 findings of which 2 are errors give 3 warnings, and the summary line ends "2
  // error(s), 3 warning(s)".
  const std::size_t warnings = findings->size() - errors;
  human += file + ": " + std::string(corvane_lint::document_kind_name(kind)) + ", " +
           std::to_string(errors) + " error(s), " + std::to_string(warnings) + " warning(s)";
  json::Object result;
  result.add("file", display_path(args.file));
  result.add("document", std::string(corvane_lint::document_kind_name(kind)));
  result.add("findings", json::Value(std::move(list)));
  result.add("errors", json::Value::unsigned_integer(errors));
  result.add("warnings", json::Value::unsigned_integer(warnings));
  // The report is printed before the error return, so every finding is shown even when the exit
  // status is 1.
  TRY(emit(context.json, json::write_compact(json::Value(std::move(result))), human));
  // With errors the command fails with a one-line text, e.g. "rules.json: 2 lint error(s)", after
  // the full report.
  if (errors != 0) return std::unexpected(file + ": " + std::to_string(errors) + " lint error(s)");
  return Outcome::Done;
}

}  // namespace

void declare_lint_command(CLI::App& parent, CommandTable& table) {
  // Shared between the option bindings and the run callback, so the values parsed into it are
  // still there when the command runs after this function returns.
  const auto args = std::make_shared<Lint>();
  CommandDeclaration command = add_command(
      parent, table, "lint",
      "Lint a template or a ruleset: unknown keys, dead edges and rules, unreachable steps, "
      "cycles, each with its position and a fix",
      [args](const Context& context) { return run_lint(context, *args); });
  command.set_long_about(kLintLongAbout);
  command.add_option("FILE", args->file, "A template, template bundle, ruleset or signed ruleset")
      .required();
  command
      .add_option("--ruleset", args->ruleset,
                  "A ruleset (plain or signed) that a template's `policy_check` actions must "
                  "find a rule in")
      .type_name("RULESET");
}

}  // namespace corvanectl
