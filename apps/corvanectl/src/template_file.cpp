#include "template_file.hpp"

#include "error_text.hpp"
#include "files.hpp"
#include "json/record.hpp"

namespace corvanectl {

std::expected<corvane_contracts::WorkflowTemplate, std::string> load_template_file(
    const std::string& path) {
  auto bytes = read_file(path, kDocumentLimit);
  if (!bytes) return error_text(bytes.error());
  auto workflow_template = corvane_contracts::read_workflow_template_text(std::move(*bytes));
  if (!workflow_template) {
    return std::unexpected("template parse: " + workflow_template.error().message());
  }
  return std::move(*workflow_template);
}

std::expected<corvane_bundle::TemplateBundle, std::string> load_bundle_file(
    const std::string& path) {
  auto bytes = read_file(path, kDocumentLimit);
  if (!bytes) return std::unexpected(bytes.error().terse_text());
  auto bundle = json::read_document(std::move(*bytes), corvane_bundle::read_template_bundle,
                                    json::Texts::composed);
  if (!bundle) return std::unexpected("bundle parse: " + bundle.error().message());
  return std::move(*bundle);
}

}  // namespace corvanectl
