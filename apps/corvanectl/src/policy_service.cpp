/*
 * Fetches a policy service's published signer keys and its signed ruleset bundle over HTTP, and
 * verifies the bundle here before handing back the ruleset and its tests. The readers turn each
 * answer's JSON, wrapped in a "data" envelope, into wire structs, and build_trust_store makes
 * those keys into a bundle trust store. fetch_verified_ruleset keeps a fixed order: keys first,
 * then the ruleset, then verification, narrowed to the keys a local pin holds when one is given.
 * Both GETs go through one Requests object, so they share a single deadline. Any failure ends the
 * whole call with a message.
 */
#include "policy_service.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "http_client.hpp"
#include "json/quoted.hpp"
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

// Fields are taken by their index in kNames, so the array and the required() indices must stay in
// the same order.
json::Result<TrustKeyEntryWire> read_trust_key_entry(json::Element element) {
  static constexpr std::array<std::string_view, 3> kNames = {"key_id", "verifying_key_hex",
                                                             "status"};
  const json::Fields fields = TRY(json::Fields::read(element, "TrustKeyEntryWire", kNames));
  auto key_id = TRY(tessil_contracts::KeyId::from_json(TRY(fields.required(0))));
  auto verifying_key_hex = TRY(json::read_string(TRY(fields.required(1))));
  // A status text missing from kKeyStatusNames fails this entry, and through read_array the whole
  // key list.
  auto status = TRY(tessil_crypto::kKeyStatusNames.read(TRY(fields.required(2))));
  return TrustKeyEntryWire{key_id, std::move(verifying_key_hex), status};
}

json::Result<RulesetResponseWire> read_ruleset_response(json::Element element) {
  static constexpr std::array<std::string_view, 3> kNames = {"pack_name", "version", "bundle"};
  const json::Fields fields = TRY(json::Fields::read(element, "RulesetResponseWire", kNames));
  auto pack_name = TRY(json::read_string(TRY(fields.required(0))));
  // Read as an unsigned 64-bit value; fetch_verified_ruleset uses only `bundle`.
  auto version = TRY(json::read_u64(TRY(fields.required(1))));
  auto bundle = TRY(pellory_contracts::read_signed_policy_bundle(TRY(fields.required(2))));
  return RulesetResponseWire{std::move(pack_name), version, std::move(bundle)};
}

// A failure before the response arrived names the request; one while its body
// was read names the document.
std::string request_failure(const std::string& url, std::string_view document,
                            const HttpError& error) {
  // A request-stage error shows the URL through url_for_display. A body-stage error names only the
  // document, so neither form carries the token.
  switch (error.stage()) {
    case HttpStage::Request:
      return "GET " + url_for_display(url) + ": " + error.message();
    case HttpStage::Body:
      return "reading " + std::string(document) + " response body: " + error.message();
  }
  return {};
}

// The requests of one fetch, which share the request bound: each later one
// gets the time the earlier ones left. A service that answered each request
// just within a bound of its own could hold a run for twice the bound.
class Requests {
 public:
  // The deadline starts at construction, so time spent between construction and the first get
  // counts against the shared bound. `token` and `options` are held by reference and must outlive
  // this object.
  Requests(std::string_view token, const HttpOptions& options)
      : token_(token),
        options_(options),
        deadline_(std::chrono::steady_clock::now() + options.limits.request_timeout) {}

  // GETs `url` with the token, within the time left.
  std::expected<std::string, HttpError> get(const std::string& url) {
    // The first request runs with the options unchanged. With a 10 s bound and a first request
    // taking 7 s, the second is given about 3 s.
    if (sent_++ == 0) return http_get(url, token_, options_);
    const std::chrono::milliseconds bound = options_.limits.request_timeout;
    // Rounded up: a bound of 0 would be none at all for the HTTP library.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    // Once the deadline has passed, no request is sent at all; the error carries the full bound,
    // not the remainder.
    if (left <= std::chrono::milliseconds(0)) {
      return std::unexpected(HttpError::shared_timeout(HttpStage::Request, bound));
    }
    HttpOptions options = options_;
    options.limits.request_timeout = left;
    auto body = http_get(url, token_, options);
    // A timeout of a later request is reported against the full shared bound, keeping its stage.
    // Any other error passes through unchanged.
    if (!body && body.error().kind() == HttpErrorKind::RequestTimeout) {
      return std::unexpected(HttpError::shared_timeout(body.error().stage(), bound));
    }
    return body;
  }

 private:
  std::string_view token_;
  const HttpOptions& options_;
  std::chrono::steady_clock::time_point deadline_;
  // Counts the gets started; only the first one skips the deadline check.
  int sent_ = 0;
};

// GETs `url` and parses the body with `read`; `document` names the answer in
// errors ("trust-keys", "ruleset").
template <typename Read>
auto fetch(Requests& requests, const std::string& url, std::string_view document, Read read)
    -> std::expected<typename std::invoke_result_t<Read, json::Element>::value_type, std::string> {
  auto body = requests.get(url);
  if (!body) return std::unexpected(request_failure(url, document, body.error()));
  // Read with composed texts; a parse error is prefixed with "parsing Pellory {document}
  // response".
  auto record = json::read_document(std::move(*body), read, json::Texts::composed);
  if (!record) {
    return std::unexpected("parsing Pellory " + std::string(document) +
                           " response: " + record.error().message());
  }
  return std::move(*record);
}

// Strips every trailing slash, so "svc//" becomes "svc" and appending "/v1/…" gives a single
// slash. A URL of only slashes becomes empty.
std::string_view without_trailing_slashes(std::string_view url) {
  while (url.ends_with('/')) url.remove_suffix(1);
  return url;
}

}  // namespace

// The array lives under "data" of the envelope; one bad entry fails the whole list.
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
    // Keys are added whatever their status; verify_bundle is left to judge what a status allows.
    store.trust_key(entry.key_id, *key, entry.status);
  }
  return store;
}

namespace {

bool pinned(const ServicePin& pin, const tessil_crypto::VerifyingKey& key) {
  // Compares whole keys, so only an exact match counts as pinned.
  return std::any_of(pin.keys.begin(), pin.keys.end(),
                     [&](const tessil_crypto::VerifyingKey& p) { return p == key; });
}

// The entries whose key the pin holds; the rest never vouch for anything.
std::vector<TrustKeyEntryWire> pinned_entries(const std::vector<TrustKeyEntryWire>& entries,
                                              const ServicePin& pin) {
  std::vector<TrustKeyEntryWire> kept;
  for (const TrustKeyEntryWire& entry : entries) {
    // An entry whose hex from_hex refuses is left out, not reported. By then build_trust_store has
    // already accepted the full list through parse_trusted_key.
    const auto key = tessil_crypto::VerifyingKey::from_hex(entry.verifying_key_hex);
    if (key && pinned(pin, *key)) kept.push_back(entry);
  }
  return kept;
}

}  // namespace

std::expected<FetchedRuleset, std::string> fetch_verified_ruleset(std::string_view base_url,
                                                                  std::string_view scope,
                                                                  std::string_view token,
                                                                  tessil_contracts::Timestamp now,
                                                                  const HttpOptions& http_options,
                                                                  const ServicePin* pin) {
  const std::string base(without_trailing_slashes(base_url));
  // Created before the first fetch, so the shared deadline covers both GETs and the parsing
  // between them.
  Requests requests(token, http_options);
  auto entries = fetch(requests, base + "/v1/trust-keys", "trust-keys", read_trust_keys_response);
  if (!entries) return std::unexpected(std::move(entries).error());
  // Built before the ruleset request, so a bad published key stops the call with no second request
  // sent.
  auto store = build_trust_store(*entries);
  if (!store) return std::unexpected(std::move(store).error());

  // `scope` is inserted as given, without escaping.
  auto response = fetch(requests, base + "/v1/scopes/" + std::string(scope) + "/ruleset", "ruleset",
                        read_ruleset_envelope);
  if (!response) return std::unexpected(std::move(response).error());
  const auto verify = [&](const pellory_bundle::TrustStore& keys) {
    return pellory_bundle::verify_bundle(response->bundle, keys, now,
                                         pellory_contracts::kPolicyBundleAssociatedData);
  };
  // With a pin, only the fetched keys it holds may vouch for the bundle.
  std::size_t offered = 0;
  std::optional<pellory_bundle::TrustStore> pinned_store;
  if (pin != nullptr) {
    const std::vector<TrustKeyEntryWire> pinned = pinned_entries(*entries, *pin);
    offered = pinned.size();
    pinned_store = TRY(build_trust_store(pinned));
  }
  // With a pin, only the pinned keys are tried first. A service offering 3 keys of which 1 is
  // pinned is checked against that 1.
  auto verified = verify(pinned_store ? *pinned_store : *store);
  // The full store is tried only to choose the message: a bundle that verifies there but not
  // against the pinned keys was signed by a fetched key the pin lacks.
  if (!verified && pin != nullptr && verify(*store)) {
    return std::unexpected("Pellory bundle from " + url_for_display(base_url) +
                           " verifies only against a fetched key that " +
                           json::escape_for_display(pin->store) + " does not pin (" +
                           std::to_string(offered) +
                           " of the fetched keys pinned) \u2014 refusing a signer this machine "
                           "never chose to trust");
  }
  if (!verified) {
    return std::unexpected("Pellory bundle failed local verification: " +
                           verified.error().message());
  }
  // The count is the full fetched store's size, not the pinned subset's.
  return FetchedRuleset{std::move(verified->ruleset), std::move(verified->tests),
                        store->size()};
}

}  // namespace corvanectl
