#pragma once
// The policy service client: the ruleset in force fetched from a policy
// service, as a signed policy bundle, and verified here against the signer
// keys the same service publishes before anything uses it. Nothing is cached
// or written; the fetched keys live only as long as the call.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "http_client.hpp"
#include "json/document.hpp"
#include "json/record.hpp"
#include "pellory_bundle/trust_store.hpp"
#include "pellory_contracts/policy_bundle_body.hpp"
#include "pellory_contracts/signed_policy_bundle.hpp"
#include "tessil_contracts/ids.hpp"
#include "tessil_contracts/timestamp.hpp"
#include "tessil_crypto/key_status.hpp"
#include "tessil_crypto/keys.hpp"
#include "tessil_policy/verified_ruleset.hpp"

namespace corvanectl {

// One signer key as the service publishes it.
struct TrustKeyEntryWire {
  tessil_contracts::KeyId key_id;
  std::string verifying_key_hex;  // checked when the trust store is built
  tessil_crypto::KeyStatus status;
};

// The ruleset answer; only the bundle is used.
struct RulesetResponseWire {
  std::string pack_name;
  std::uint64_t version;
  pellory_contracts::SignedPolicyBundle bundle;
};

// The two answers' documents; every successful answer wraps its record in
// {"data": …}. Faults are the JSON reader's.
[[nodiscard]] json::Result<std::vector<TrustKeyEntryWire>> read_trust_keys_response(
    json::Element root);
[[nodiscard]] json::Result<RulesetResponseWire> read_ruleset_envelope(json::Element root);

// The bundle trust store of the published keys; a repeated key id replaces the
// earlier entry. A key that is no signer's (parse_trusted_key) ends
// everything, with its own text: a bundle checked against a partial set of
// keys could be refused for the wrong reason.
[[nodiscard]] std::expected<pellory_bundle::TrustStore, std::string> build_trust_store(
    const std::vector<TrustKeyEntryWire>& entries);

// Public keys pinned on this machine for a policy service, from a trust
// store file.
struct ServicePin {
  std::string store;  // the file's path, for messages
  std::vector<tessil_crypto::VerifyingKey> keys;
};

struct FetchedRuleset {
  tessil_policy::VerifiedRuleset ruleset;
  // The test cases the bundle ships with its ruleset.
  std::vector<pellory_contracts::PolicyTest> tests;
  // Distinct key ids among the fetched keys, whatever their status.
  std::size_t trust_key_count;
};

// GETs {base}/v1/trust-keys, then {base}/v1/scopes/{scope}/ruleset, where
// {base} is `base_url` without its trailing slashes and {scope} is inserted as
// given; both requests carry "Authorization: Bearer {token}". The keys become
// a bundle trust store (a repeated key id replaces the earlier entry), and the
// bundle must verify against it at `now` for the policy bundle associated
// data. Errors, each ending the whole operation: "GET {url}: {reason}",
// "reading {trust-keys|ruleset} response body: {reason}", "parsing Pellory
// {trust-keys|ruleset} response: {reader error}", a fetched key's own text (no
// second request is sent then), "Pellory bundle failed local verification:
// {bundle error}". The token appears in none of them, and {url} is shown
// without its password and escaped (url_for_display). Both requests are
// bounded by `http_options`, the defaults being the bounds the tool ships
// with, and share its request bound: the second gets what the first left, and
// running out of it reads "requests took longer than {bound} together".
//
// With `pin`, only the fetched keys whose public key the pin store holds may
// vouch for the bundle: one that verifies only against another fetched key is
// refused with "Pellory bundle from {url} verifies only against a fetched key
// that {pin store} does not pin ({count} of the fetched keys pinned) —
// refusing a signer this machine never chose to trust".
[[nodiscard]] std::expected<FetchedRuleset, std::string> fetch_verified_ruleset(
    std::string_view base_url, std::string_view scope, std::string_view token,
    tessil_contracts::Timestamp now, const HttpOptions& http_options = {},
    const ServicePin* pin = nullptr);

}  // namespace corvanectl
