#pragma once
// Documents for the lint tests, written as text the way authors write them,
// and the one place the tests call lint.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane_lint/lint.hpp"
#include "json/document.hpp"
#include "test_support/template_builder.hpp"
#include "test_support/template_reader.hpp"

namespace corvane_lint {

// Every lint of the tests goes through here.
inline json::Result<std::vector<Finding>> lint_as(json::Element root, DocumentKind kind,
                                                  const tessil_policy::PolicyRuleset* ruleset) {
  return lint(root, kind, ruleset);
}

// The parsed text; a text that is no JSON fails the test.
inline json::Document parse(const std::string& text) {
  auto document = json::Document::parse(text);
  EXPECT_TRUE(document.has_value()) << text;
  return std::move(document).value();
}

// One finding as a line: "POINTER SEVERITY CODE: MESSAGE — FIX".
inline std::string finding_line(const Finding& finding) {
  return finding.pointer + " " + std::string(severity_name(finding.severity)) + " " +
         std::string(finding.code) + ": " + finding.message + " \u2014 " + finding.fix;
}

// The findings of `text`, one line each, in their order; a document lint
// refuses fails the test.
inline std::vector<std::string> finding_lines(
    const std::string& text, const tessil_policy::PolicyRuleset* ruleset = nullptr) {
  const json::Document document = parse(text);
  const auto findings = lint_as(document.root(), recognise(document.root()), ruleset);
  EXPECT_TRUE(findings.has_value()) << findings.error().message();
  std::vector<std::string> lines;
  if (findings) {
    for (const Finding& finding : *findings) lines.push_back(finding_line(finding));
  }
  return lines;
}

// A template of `steps` and `edges` (JSON texts), named `name`.
inline std::string flow(const std::vector<std::string>& steps,
                        const std::vector<std::string>& edges, const std::string& name = "Flow") {
  const auto join = [](const std::vector<std::string>& parts) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i > 0 ? ",\n" : "\n") + parts[i];
    return text;
  };
  return R"({"contract_version":1,"template_id":"11111111-1111-4111-8111-111111111111",)"
         R"("tenant_id":"22222222-2222-4222-8222-222222222222",)"
         R"("workspace_id":"33333333-3333-4333-8333-333333333333","name":")" +
         name +
         R"(","description":"","version":1,"status":"draft","created_at":"2026-01-02T03:04:05Z",)"
         R"("updated_at":"2026-01-02T03:04:05Z","steps":[)" +
         join(steps) + "],\n\"edges\":[" + join(edges) + "]}";
}

// Step `n` (id test_support::step_id(n)) of `kind`; `extra` is added to its
// members as written.
inline std::string step(int n, const std::string& name,
                        const std::string& kind = test_support::manual_task(),
                        const std::string& extra = "") {
  return R"({"step_id":")" + test_support::step_id(n) + R"(","name":")" + name + R"(","kind":)" +
         kind + R"(,"risk":"low")" + extra + "}";
}

inline std::string edge(int from, int to, const std::string& extra = "") {
  return R"({"from":")" + test_support::step_id(from) + R"(","to":")" + test_support::step_id(to) +
         '"' + extra + "}";
}

// A Corvane ruleset of `rules` (JSON texts).
inline std::string ruleset(const std::vector<std::string>& rules) {
  std::string text =
      R"({"ruleset_id":"4d2f7c1e-8b3a-4e59-a6d0-2c9e71f0b8a4","product_id":"corvane","version":1,)"
      R"("rules":[)";
  for (std::size_t i = 0; i < rules.size(); ++i) text += (i > 0 ? ",\n" : "\n") + rules[i];
  return text + "]}";
}

// A rule `id` that decides `action` (without its product) with `effect`;
// `extra` is added to its members as written.
inline std::string rule(const std::string& id, const std::string& action,
                        const std::string& effect = "allow", const std::string& extra = "") {
  return R"({"rule_id":")" + id + R"(","action":"corvane:)" + action + R"(","effect":")" + effect +
         '"' + extra + "}";
}

// `payload` in a signed envelope. Lint never checks the signature, so it is
// all zeros; `extra` is added to the envelope's members as written.
inline std::string envelope(const std::string& payload, const std::string& extra = "") {
  return R"({"format_version":1,"envelope_id":"55555555-5555-4555-8555-555555555555",)"
         R"("key_id":"66666666-6666-4666-8666-666666666666","created_at":"2026-01-02T03:04:05Z",)"
         R"("expires_at":null,"associated_data":["x"],"payload":)" +
         payload + R"(,"previous_hash":null,"signature":")" + std::string(128, '0') + '"' + extra +
         "}";
}

}  // namespace corvane_lint
