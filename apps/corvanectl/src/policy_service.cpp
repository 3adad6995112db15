#include "policy_service.hpp"

#include <array>
#include <cstdint>
#include <vector>

#include "http_client.hpp"
#include "json/record.hpp"
#include "pellory_bundle/trust_store.hpp"
#include "pellory_bundle/verify_bundle.hpp"
#include "pellory_contracts/signed_policy_bundle.hpp"
#include "tessil_contracts/ids.hpp"
#include "tessil_crypto/key_status.hpp"
#include "tessil_crypto/keys.hpp"
#include "tessil_error/try.hpp"
#include "trust.hpp"

namespace corvanectl {
namespace {

json::Result<TrustKeyEntryWire> read_trust_key_entry(json::Element element) {
  static constexpr std::array<std::string_view, 3> kNames = {"key_id", "verifying_key_hex",
                                                             "status"};
  const json::Fields fields = TRY(json::Fields::read(element, "TrustKeyEntryWire", kNames));
  auto key_id = TRY(tessil_contracts::KeyId::from_json(TRY(fields.required(0))));
  auto verifying_key_hex = TRY(json::read_string(TRY(fields.required(1))));
  auto status = TRY(tessil_crypto::kKeyStatusNames.read(TRY(fields.required(2))));
  return TrustKeyEntryWire{key_id, std::move(verifying_key_hex), status};
}

json::Result<RulesetResponseWire> read_ruleset_response(json::Element element) {
  static constexpr std::array<std::string_view, 3> kNames = {"pack_name", "version", "bundle"};
  const json::Fields fields = TRY(json::Fields::read(element, "RulesetResponseWire", kNames));
  auto pack_name = TRY(json::read_string(TRY(fields.required(0))));
  auto version = TRY(json::read_u64(TRY(fields.required(1))));
  auto bundle = TRY(pellory_contracts::read_signed_policy_bundle(TRY(fields.required(2))));
  return RulesetResponseWire{std::move(pack_name), version, std::move(bundle)};
}

// A failure before the response arrived names the request; one while its body
// was read names the document.
std::string request_failure(const std::string& url, std::string_view document,
                            const HttpError& error) {
  switch (error.stage()) {
    case HttpStage::Request:
      return "GET " + url + ": " + error.message();
    case HttpStage::Body:
      return "reading " + std::string(document) + " response body: " + error.message();
  }
  return {};
}

// GETs `url` and parses the body with `read`; `document` names the answer in
// errors ("trust-keys", "ruleset").
template <typename Read>
auto fetch(const std::string& url, std::string_view token, const HttpOptions& http_options,
           std::string_view document, Read read)
    -> std::expected<typename std::invoke_result_t<Read, json::Element>::value_type, std::string> {
  auto body = http_get(url, token, http_options);
  if (!body) return std::unexpected(request_failure(url, document, body.error()));
  auto record = json::read_document(std::move(*body), read);
  if (!record) {
    return std::unexpected("parsing Pellory " + std::string(document) +
                           " response: " + record.error().message());
  }
  return std::move(*record);
}

std::string_view without_trailing_slashes(std::string_view url) {
  while (url.ends_with('/')) url.remove_suffix(1);
  return url;
}

}  // namespace

json::Result<std::vector<TrustKeyEntryWire>> read_trust_keys_response(json::Element root) {
  return json::read_one_field(root, "SuccessEnvelope", "data", [](json::Element data) {
    return json::read_array(data, read_trust_key_entry);
  });
}

json::Result<RulesetResponseWire> read_ruleset_envelope(json::Element root) {
  return json::read_one_field(root, "SuccessEnvelope", "data", read_ruleset_response);
}

std::expected<pellory_bundle::TrustStore, std::string> build_trust_store(
    const std::vector<TrustKeyEntryWire>& entries) {
  pellory_bundle::TrustStore store;
  for (const TrustKeyEntryWire& entry : entries) {
    auto key = parse_trusted_key(entry.verifying_key_hex);
    if (!key) return std::unexpected(std::move(key).error());
    store.trust_key(entry.key_id, *key, entry.status);
  }
  return store;
}

std::expected<FetchedRuleset, std::string> fetch_verified_ruleset(std::string_view base_url,
                                                                  std::string_view scope,
                                                                  std::string_view token,
                                                                  tessil_contracts::Timestamp now,
                                                                  const HttpOptions& http_options) {
  const std::string base(without_trailing_slashes(base_url));
  auto entries =
      fetch(base + "/v1/trust-keys", token, http_options, "trust-keys", read_trust_keys_response);
  if (!entries) return std::unexpected(std::move(entries).error());
  auto store = build_trust_store(*entries);
  if (!store) return std::unexpected(std::move(store).error());

  auto response = fetch(base + "/v1/scopes/" + std::string(scope) + "/ruleset", token, http_options,
                        "ruleset", read_ruleset_envelope);
  if (!response) return std::unexpected(std::move(response).error());
  auto verified = pellory_bundle::verify_bundle(response->bundle, *store, now,
                                                pellory_contracts::kPolicyBundleAssociatedData);
  if (!verified) {
    return std::unexpected("Pellory bundle failed local verification: " +
                           verified.error().message());
  }
  return FetchedRuleset{std::move(verified->ruleset), store->size()};
}

}  // namespace corvanectl
