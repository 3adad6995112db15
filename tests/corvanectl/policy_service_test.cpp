#include "policy_service.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tessil_contracts/ids.hpp"
#include "tessil_contracts/timestamp.hpp"
#include "test_support/local_http_server.hpp"
#include "test_support/network_faults.hpp"
#include "test_support/policy_bundle_fixtures.hpp"
#include "test_support/test_keys.hpp"

namespace corvanectl {
namespace {

using tessil_contracts::KeyId;
using tessil_contracts::Timestamp;
using test_support::CannedResponse;
using test_support::LocalHttpServer;

constexpr std::string_view kToken = "pst-7Hq2xV9-secret";
constexpr std::string_view kScope = "team-a";
const std::string kTrustKeysTarget = "/v1/trust-keys";
const std::string kRulesetTarget = "/v1/scopes/team-a/ruleset";

// RFC 8032 test 1 and test 2 public keys.
const std::string kKeyOneHex = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
const std::string kKeyTwoHex = "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c";
const KeyId kKeyOneId = KeyId::parse("8f14e45f-ceea-4672-9f0e-5d3b1c7a9e21").value();
const KeyId kKeyTwoId = KeyId::parse("c9f0f895-fb98-4ab4-8c2e-1f6d0b3a7d45").value();
const KeyId kUnpublishedId = KeyId::parse("45c48cce-2e2d-4fbd-9a1c-6e7b8d0f2a33").value();

Timestamp now() { return Timestamp::from_str("2026-05-02T00:00:00Z").value(); }

// One published key as the service lists it, with a member the client ignores.
std::string entry(const KeyId& key_id, std::string_view key_hex, std::string_view status) {
  return R"({"key_id":")" + key_id.to_string() + R"(","verifying_key_hex":")" +
         std::string(key_hex) + R"(","status":")" + std::string(status) +
         R"(","created_at":"2026-04-01T00:00:00Z"})";
}

CannedResponse trust_keys(const std::vector<std::string>& entries) {
  std::string body = R"({"data":[)";
  for (std::size_t i = 0; i < entries.size(); ++i) body += (i == 0 ? "" : ",") + entries[i];
  return CannedResponse{200, body + R"(],"request_id":"r-1"})"};
}

CannedResponse ruleset_response(const std::string& bundle_json) {
  return CannedResponse{
      200, R"({"data":{"pack_name":"corvane-baseline","version":3,"scope":"team-a","bundle":)" +
               bundle_json + "}}"};
}

CannedResponse json_body(std::string body) { return CannedResponse{200, std::move(body)}; }
CannedResponse status_only(int status) { return CannedResponse{status, "{}"}; }

// A bundle of the fixed ruleset, signed by RFC 8032 key `seed` as `key_id`.
std::string bundle(std::string_view seed, const KeyId& key_id,
                   tessil_policy::PolicyRuleset ruleset = test_support::allow_start_ruleset()) {
  return test_support::signed_policy_bundle_json(test_support::signing_key(seed), key_id,
                                                 std::move(ruleset));
}

std::string key_one_bundle() { return bundle(test_support::kRfc8032Test1Seed, kKeyOneId); }

class PolicyServiceTest : public ::testing::Test {
 protected:
  void serve(CannedResponse trust_keys_response, CannedResponse ruleset) {
    server_.respond(kTrustKeysTarget, std::move(trust_keys_response));
    server_.respond(kRulesetTarget, std::move(ruleset));
  }

  std::expected<FetchedRuleset, std::string> fetch(const std::string& base) {
    return fetch_verified_ruleset(base, kScope, kToken, now());
  }

  LocalHttpServer server_;
};

TEST_F(PolicyServiceTest, FetchesKeysThenTheBundleAndVerifiesItLocally) {
  serve(trust_keys({entry(kKeyOneId, kKeyOneHex, "active")}), ruleset_response(key_one_bundle()));

  const auto fetched = fetch(server_.url());
  ASSERT_TRUE(fetched.has_value()) << fetched.error();
  EXPECT_EQ(fetched->ruleset.ruleset(), test_support::allow_start_ruleset());
  EXPECT_EQ(fetched->trust_key_count, 1u);

  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, kTrustKeysTarget);
  EXPECT_EQ(requests[1].target, kRulesetTarget);
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "GET");
    const std::pair<std::string, std::string> authorization = {"Authorization",
                                                               "Bearer " + std::string(kToken)};
    EXPECT_EQ(std::count(request.headers.begin(), request.headers.end(), authorization), 1);
  }
}

TEST_F(PolicyServiceTest, DropsTrailingSlashesAndInsertsTheScopeAsGiven) {
  serve(trust_keys({entry(kKeyOneId, kKeyOneHex, "active")}), ruleset_response(key_one_bundle()));
  server_.respond("/v1/scopes/eu/team%2F1/ruleset", ruleset_response(key_one_bundle()));

  const struct {
    std::string suffix;
    std::string scope;
    std::string ruleset_target;
  } cases[] = {
      {"", "team-a", kRulesetTarget},
      {"/", "team-a", kRulesetTarget},
      {"///", "team-a", kRulesetTarget},
      {"/", "eu/team%2F1", "/v1/scopes/eu/team%2F1/ruleset"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suffix + " " + c.scope);
    const std::size_t before = server_.requests().size();
    const auto fetched = fetch_verified_ruleset(server_.url() + c.suffix, c.scope, kToken, now());
    ASSERT_TRUE(fetched.has_value()) << fetched.error();
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), before + 2);
    EXPECT_EQ(requests[before].target, kTrustKeysTarget);
    EXPECT_EQ(requests[before + 1].target, c.ruleset_target);
  }
}

TEST_F(PolicyServiceTest, CountsDistinctKeyIdsAndKeepsTheLastEntryOfEach) {
  const struct {
    std::string label;
    std::vector<std::string> entries;
    std::size_t count;
  } cases[] = {
      {"one key published twice",
       {entry(kKeyOneId, kKeyOneHex, "active"), entry(kKeyOneId, kKeyOneHex, "active")},
       1},
      {"a revoked entry replaced by an active one, beside a revoked key",
       {entry(kKeyOneId, kKeyTwoHex, "revoked"), entry(kKeyTwoId, kKeyTwoHex, "revoked"),
        entry(kKeyOneId, kKeyOneHex, "active")},
       2},
      {"every status counts",
       {entry(kKeyOneId, kKeyOneHex, "rotating"), entry(kKeyTwoId, kKeyTwoHex, "destroyed")},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    serve(trust_keys(c.entries), ruleset_response(key_one_bundle()));
    const auto fetched = fetch(server_.url());
    ASSERT_TRUE(fetched.has_value()) << fetched.error();
    EXPECT_EQ(fetched->trust_key_count, c.count);
  }
}

TEST_F(PolicyServiceTest, EveryFailureEndsTheRunWithItsOwnText) {
  const std::string trust_keys_url = server_.url() + kTrustKeysTarget;
  const std::string ruleset_url = server_.url() + kRulesetTarget;
  const CannedResponse key_one_active = trust_keys({entry(kKeyOneId, kKeyOneHex, "active")});
  const CannedResponse good_ruleset = ruleset_response(key_one_bundle());
  auto invalid_ruleset = test_support::allow_start_ruleset();
  invalid_ruleset.rules[0].rule_id = " ";
  const std::string untrusted =
      "Pellory bundle failed local verification: bundle is signed by an untrusted key, or a key "
      "whose status no longer verifies";

  const struct {
    std::string label;
    CannedResponse trust_keys;
    CannedResponse ruleset;
    std::string message;
    std::size_t requests;
  } cases[] = {
      {"trust keys refused", status_only(401), good_ruleset,
       "GET " + trust_keys_url + ": HTTP status 401", 1},
      {"trust keys without data", json_body(R"({"keys":[]})"), good_ruleset,
       "parsing Pellory trust-keys response: missing field `data` at line 1 column 1", 1},
      {"trust keys data twice", json_body(R"({"data":[],"data":[]})"), good_ruleset,
       "parsing Pellory trust-keys response: duplicate field `data` at line 1 column 12", 1},
      {"entry without status",
       json_body(R"({"data":[{"key_id":")" + kKeyOneId.to_string() + R"(","verifying_key_hex":")" +
                 kKeyOneHex + R"("}]})"),
       good_ruleset,
       "parsing Pellory trust-keys response: missing field `status` at line 1 column 10", 1},
      {"entry with status twice",
       json_body(R"({"data":[{"key_id":")" + kKeyOneId.to_string() + R"(","verifying_key_hex":")" +
                 kKeyOneHex + R"(","status":"active","status":"active"}]})"),
       good_ruleset,
       "parsing Pellory trust-keys response: duplicate field `status` at line 1 column 164", 1},
      {"entry with an unknown status", trust_keys({entry(kKeyOneId, kKeyOneHex, "retired")}),
       good_ruleset,
       "parsing Pellory trust-keys response: unknown variant `retired`, expected one of "
       "`active`, `rotating`, `deprecated`, `revoked`, `compromised`, `destroyed` at line 1 "
       "column 155",
       1},
      {"key of 63 digits", trust_keys({entry(kKeyOneId, kKeyOneHex.substr(1), "active")}),
       good_ruleset, "expected a 64-character hex Ed25519 public key, got 63 characters", 1},
      {"key with a g", trust_keys({entry(kKeyOneId, "g" + kKeyOneHex.substr(1), "active")}),
       good_ruleset, "expected a 64-character hex Ed25519 public key, got 64 characters", 1},
      {"key that is no curve point",
       trust_keys({entry(kKeyOneId, kKeyOneHex, "active"),
                   entry(kKeyTwoId, "02" + std::string(62, '0'), "active")}),
       good_ruleset,
       "validation failed: invalid ed25519 public key: signature error: Cannot decompress Edwards "
       "point",
       1},
      {"key of small order, though another published key would verify",
       trust_keys({entry(kKeyOneId, kKeyOneHex, "active"),
                   entry(kKeyTwoId, "ecff" + std::string(58, 'f') + "7f", "active")}),
       good_ruleset,
       "Ed25519 public key refused \u2014 not a point of the prime-order group, which every "
       "signer's key is",
       1},
      {"ruleset missing", key_one_active, status_only(404),
       "GET " + ruleset_url + ": HTTP status 404", 2},
      {"ruleset without data", key_one_active, json_body(R"({"bundle":{}})"),
       "parsing Pellory ruleset response: missing field `data` at line 1 column 1", 2},
      {"ruleset without bundle", key_one_active,
       json_body(R"({"data":{"pack_name":"p","version":1}})"),
       "parsing Pellory ruleset response: missing field `bundle` at line 1 column 9", 2},
      {"ruleset with a negative version", key_one_active,
       json_body(R"({"data":{"pack_name":"p","version":-1,"bundle":{}}})"),
       "parsing Pellory ruleset response: invalid value: integer `-1`, expected u64 at line 1 "
       "column 36",
       2},
      {"no keys published", trust_keys({}), good_ruleset, untrusted, 2},
      {"signer's key revoked", trust_keys({entry(kKeyOneId, kKeyOneHex, "revoked")}), good_ruleset,
       untrusted, 2},
      {"signer's key id not published, though a published key would verify",
       trust_keys({entry(kKeyOneId, kKeyOneHex, "active")}),
       ruleset_response(bundle(test_support::kRfc8032Test1Seed, kUnpublishedId)), untrusted, 2},
      {"bundle signed by another key than its key id's",
       trust_keys({entry(kKeyOneId, kKeyOneHex, "active")}),
       ruleset_response(bundle(test_support::kRfc8032Test2Seed, kKeyOneId)),
       "Pellory bundle failed local verification: envelope verification failed: signature "
       "verification failed",
       2},
      {"structurally invalid ruleset", key_one_active,
       ruleset_response(bundle(test_support::kRfc8032Test1Seed, kKeyOneId, invalid_ruleset)),
       "Pellory bundle failed local verification: ruleset failed structural validation: rule at "
       "index 0 has an empty rule_id",
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    serve(c.trust_keys, c.ruleset);
    const std::size_t before = server_.requests().size();
    const auto fetched = fetch(server_.url());
    ASSERT_FALSE(fetched.has_value());
    EXPECT_EQ(fetched.error(), c.message);
    EXPECT_EQ(fetched.error().find(kToken), std::string::npos);
    const auto requests = server_.requests();
    EXPECT_EQ(requests.size() - before, c.requests);
    for (const auto& request : requests) {
      EXPECT_EQ(request.target.find(kToken), std::string::npos);
    }
  }
}

// The two requests share one bound: a service that answers each within it,
// but both only after it, is cut off at the bound, not at twice the bound.
TEST_F(PolicyServiceTest, BothRequestsShareOneBound) {
  CannedResponse keys = trust_keys({entry(kKeyOneId, kKeyOneHex, "active")});
  CannedResponse ruleset = ruleset_response(key_one_bundle());
  keys.delay = ruleset.delay = std::chrono::milliseconds(1200);
  serve(keys, ruleset);
  HttpOptions options;
  options.limits.request_timeout = std::chrono::seconds(2);

  const auto fetched = fetch_verified_ruleset(server_.url(), kScope, kToken, now(), options);
  ASSERT_FALSE(fetched.has_value());
  EXPECT_EQ(fetched.error(),
            "GET " + server_.url() + kRulesetTarget + ": requests took longer than 2 s together");
  EXPECT_EQ(server_.requests().size(), 2u);
}

// Each fault of the network ends the run with its own text once the first
// request fails or hits its bound, and never shows the token. A fault that
// only a time bound ends gets bounds of half a second; the others keep the
// shipped bounds, so that a slow machine cannot turn them into timeouts.
TEST(PolicyServiceNetworkTest, EachFaultEndsWithItsOwnTextWithinTheBound) {
  const test_support::NetworkFaults network;
  HttpOptions short_bounds;
  short_bounds.limits.connect_timeout = std::chrono::milliseconds(500);
  short_bounds.limits.request_timeout = std::chrono::milliseconds(500);
  const auto faults = network.faults(std::chrono::milliseconds(500));
  ASSERT_EQ(faults.size(), 10u);
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.label);
    const auto fetched =
        fetch_verified_ruleset(fault.base_url, kScope, kToken, now(),
                               fault.waits_for_a_bound ? short_bounds : HttpOptions{});
    ASSERT_FALSE(fetched.has_value());
    if (fault.library_wording) {
      EXPECT_TRUE(fetched.error().starts_with(fault.message)) << fetched.error();
      EXPECT_NE(fetched.error().find(fault.library_word, fault.message.size()), std::string::npos)
          << fetched.error();
    } else {
      EXPECT_EQ(fetched.error(), fault.message);
    }
    EXPECT_EQ(fetched.error().find(kToken), std::string::npos) << fetched.error();
  }
  EXPECT_EQ(network.redirect_target_requests(), 0u);
}

}  // namespace
}  // namespace corvanectl
