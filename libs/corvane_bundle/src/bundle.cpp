#include "corvane_bundle/bundle.hpp"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace corvane_bundle {
namespace {

using corvane_contracts::TemplateStatus;
using corvane_contracts::WorkflowTemplate;

constexpr std::array<std::string_view, 1> kAssociatedData = {kTemplateBundleContext};

}  // namespace

std::expected<TemplateBundle, BundleError> seal(
    WorkflowTemplate workflow_template, const tessil_crypto::SigningKey& publisher_key,
    tessil_contracts::KeyId key_id, tessil_contracts::Timestamp created_at,
    std::optional<tessil_contracts::Timestamp> expires_at, tessil_contracts::IdSource& ids) {
  if (workflow_template.status != TemplateStatus::Published) {
    return std::unexpected(BundleError::not_published(workflow_template.status));
  }
  auto bundle = TemplateBundle::sign(
      std::move(workflow_template), key_id, publisher_key, created_at, expires_at,
      std::vector<std::string>{std::string(kTemplateBundleContext)}, std::nullopt, ids);
  if (!bundle) return std::unexpected(BundleError::crypto(bundle.error().message()));
  return std::move(bundle).value();
}

std::expected<OpenedBundle, BundleError> open_with_any(
    TemplateBundle bundle, std::span<const tessil_crypto::VerifyingKey> publisher_keys,
    tessil_contracts::Timestamp now) {
  const auto verified = bundle.verify_with_any(publisher_keys, now, kAssociatedData);
  if (!verified) {
    // The envelope checks its signature before its expiry, so an expiry
    // failure always belongs to a well-signed bundle.
    if (verified.error().kind() == tessil_error::CoreErrorKind::EnvelopeExpired &&
        bundle.expires_at) {
      return std::unexpected(BundleError::bundle_expired(bundle.expires_at->to_rfc3339()));
    }
    // Without the library nothing was checked: the bundle may well be sound.
    if (verified.error().kind() == tessil_error::CoreErrorKind::LibraryUnavailable) {
      return std::unexpected(BundleError::crypto(verified.error().message()));
    }
    return std::unexpected(BundleError::signature_invalid());
  }
  return OpenedBundle{std::move(bundle.payload), *verified};
}

std::expected<WorkflowTemplate, BundleError> open(TemplateBundle bundle,
                                                  const tessil_crypto::VerifyingKey& publisher_key,
                                                  tessil_contracts::Timestamp now) {
  auto opened = open_with_any(std::move(bundle), std::span(&publisher_key, 1), now);
  if (!opened) return std::unexpected(std::move(opened).error());
  return std::move(opened->workflow_template);
}

json::Result<TemplateBundle> read_template_bundle(json::Element element) {
  return TemplateBundle::from_json(element, corvane_contracts::read_workflow_template);
}

}  // namespace corvane_bundle
