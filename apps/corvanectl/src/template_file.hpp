#pragma once
// Loading a workflow template, or a signed bundle of one, from a file named on
// the command line.

#include <expected>
#include <string>

#include "corvane_bundle/bundle.hpp"
#include "corvane_contracts/workflow_template.hpp"

namespace corvanectl {

// Reads and parses the template. Errors: "{path}: {system error text}" when the
// file cannot be read, "template parse: {reader error}" when it is no template.
[[nodiscard]] std::expected<corvane_contracts::WorkflowTemplate, std::string> load_template_file(
    const std::string& path);

// Reads and parses a bundle, its texts composed as its signature covers them.
// Errors: the system's error text alone when the file cannot be read, "bundle
// parse: {reader error}" when it is no bundle.
[[nodiscard]] std::expected<corvane_bundle::TemplateBundle, std::string> load_bundle_file(
    const std::string& path);

}  // namespace corvanectl
