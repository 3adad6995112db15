#pragma once
// Template bundles: a published workflow template wrapped by its publisher in a
// signed envelope whose one associated-data text names the purpose. Production
// deployments run only templates that come out of open().
//
// On disk a bundle is the envelope's JSON form: write it with
// `bundle.to_json()`, read it with read_template_bundle().

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "corvane_bundle/bundle_error.hpp"
#include "corvane_contracts/workflow_template.hpp"
#include "json/document.hpp"
#include "json/record.hpp"
#include "tessil_contracts/id_source.hpp"
#include "tessil_contracts/ids.hpp"
#include "tessil_contracts/timestamp.hpp"
#include "tessil_crypto/keys.hpp"
#include "tessil_crypto/signed_envelope.hpp"

namespace corvane_bundle {

using TemplateBundle = tessil_crypto::SignedEnvelope<corvane_contracts::WorkflowTemplate>;

// The associated data of every template bundle, as its only text.
inline constexpr std::string_view kTemplateBundleContext = "corvane/template-bundle/v1";

// Signs `workflow_template` into a bundle with the next envelope id of `ids`,
// no previous hash and the bundle context as associated data. Fails with
// NotPublished for a template whose status is not Published (nothing is
// signed), and with Crypto when the template has no canonical form.
[[nodiscard]] std::expected<TemplateBundle, BundleError> seal(
    corvane_contracts::WorkflowTemplate workflow_template,
    const tessil_crypto::SigningKey& publisher_key, tessil_contracts::KeyId key_id,
    tessil_contracts::Timestamp created_at, std::optional<tessil_contracts::Timestamp> expires_at,
    tessil_contracts::IdSource& ids);

// The template in `bundle`, once the bundle verifies against `publisher_key`
// for the bundle context at `now` (still valid at its expiry instant). Fails
// with BundleExpired only for a correctly signed bundle past its expiry, and
// with Crypto carrying the load's text when libsodium cannot be loaded, and
// with SignatureInvalid for every other fault (format version, associated
// data, signature). Neither validates the template nor looks at its status.
[[nodiscard]] std::expected<corvane_contracts::WorkflowTemplate, BundleError> open(
    TemplateBundle bundle, const tessil_crypto::VerifyingKey& publisher_key,
    tessil_contracts::Timestamp now);

// The template of a bundle opened against several keys, and which of them
// verified it.
struct OpenedBundle {
  corvane_contracts::WorkflowTemplate workflow_template;
  std::size_t key_index;
};

// As open() with each of `publisher_keys` in turn (their order is the order of
// trust), the first that verifies the signature ending the search. When none
// does, SignatureInvalid (or Crypto when libsodium cannot be loaded); a bundle
// past its expiry that one key verified is BundleExpired.
[[nodiscard]] std::expected<OpenedBundle, BundleError> open_with_any(
    TemplateBundle bundle, std::span<const tessil_crypto::VerifyingKey> publisher_keys,
    tessil_contracts::Timestamp now);

// Reads the JSON form of a bundle, the template read as a workflow template.
// Faults are the JSON reader's, positioned in the input.
[[nodiscard]] json::Result<TemplateBundle> read_template_bundle(json::Element element);

}  // namespace corvane_bundle
