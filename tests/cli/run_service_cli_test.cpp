// corvanectl run with its ruleset from a policy service on 127.0.0.1.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "test_support/cli_fixture.hpp"
#include "test_support/local_http_server.hpp"
#include "test_support/network_faults.hpp"
#include "test_support/policy_bundle_fixtures.hpp"
#include "test_support/template_builder.hpp"
#include "test_support/test_keys.hpp"

namespace {

using test_support::CannedResponse;
using test_support::TemplateBuilder;

const std::string kToken = "tok-Very-Secret-42";
const std::string kKeyId = "8f14e45f-ceea-4672-9f0e-5d3b1c7a9e21";
// The public half of RFC 8032 test 1.
const std::string kKeyHex = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";

class RunServiceCliTest : public test_support::CliTest {
 protected:
  // Publishes one key and a bundle it signed, under `prefix` (a path the
  // service URL ends in) and for `scope`, both as the request targets name them.
  void serve_keys_and_bundle(const std::string& status = "active", const std::string& prefix = "",
                             const std::string& scope = "prod",
                             std::vector<pellory_contracts::PolicyTest> tests = {}) {
    server_.respond(
        prefix + "/v1/trust-keys",
        CannedResponse{200, R"({"data":[{"key_id":")" + kKeyId + R"(","verifying_key_hex":")" +
                                kKeyHex + R"(","status":")" + status + R"("}]})"});
    const std::string bundle = test_support::signed_policy_bundle_json(
        test_support::signing_key(test_support::kRfc8032Test1Seed),
        tessil_contracts::KeyId::parse(kKeyId).value(), test_support::allow_start_ruleset(),
        std::nullopt, std::move(tests));
    server_.respond(prefix + "/v1/scopes/" + scope + "/ruleset",
                    CannedResponse{200, R"({"data":{"pack_name":"baseline","version":3,"bundle":)" +
                                            bundle + "}}"});
  }
  // The service got the token as the authorization of every request.
  void expect_every_request_carried_the_token() const {
    for (const auto& request : server_.requests()) {
      const auto authorization =
          std::find_if(request.headers.begin(), request.headers.end(),
                       [](const auto& header) { return header.first == "Authorization"; });
      ASSERT_NE(authorization, request.headers.end());
      EXPECT_EQ(authorization->second, "Bearer " + kToken);
    }
  }
  std::string start_template() {
    return write("t.json", TemplateBuilder().step(1, test_support::policy_check("flow.start")).json());
  }

  test_support::LocalHttpServer server_;
};

TEST_F(RunServiceCliTest, RunsUnderTheFetchedAndLocallyVerifiedRuleset) {
  serve_keys_and_bundle();
  // The service takes priority: a --ruleset that does not exist is never read.
  const auto r = run({"run", start_template(), "--policy-service-url", server_.url() + "//",
                      "--policy-service-scope", "prod", "--ruleset", "absent.json", "--trust-store",
                      "absent-store.json"},
                     {{"CORVANE_POLICY_SERVICE_TOKEN", kToken}});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("policy: ruleset 0b9d6f3e-2c41-4a57-9e08-7d1f5a3c2b64 v3 (1 rules) "
                                "\u2014 source: pellory-service " + server_.url() +
                                "// scope=prod (verified locally against 1 fetched trust key(s))\n"))
      << r.out;
  EXPECT_NE(r.out.find("policy allowed 'flow.start' with Allow"), std::string::npos) << r.out;
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/v1/trust-keys");
  EXPECT_EQ(requests[1].target, "/v1/scopes/prod/ruleset");
  expect_every_request_carried_the_token();
}

// A case the bundle ships: the engine's input on `action`, expected to be
// decided `expected`.
pellory_contracts::PolicyTest shipped_case(const std::string& name, const std::string& action,
                                           tessil_policy::Decision expected) {
  const auto id = tessil_policy::PolicyActionId::from_str(action).value();
  return pellory_contracts::PolicyTest{
      name,
      tessil_policy::PolicyInput{tessil_contracts::TenantId(), tessil_contracts::WorkspaceId(),
                                 tessil_contracts::ProductId::create("corvane").value(),
                                 "workflow_instance", "i", tessil_policy::PolicyActorType::System,
                                 "corvane-engine", action, {}, {},
                                 tessil_contracts::Timestamp::from_unix(1772600767, 0), 1},
      id, expected, std::nullopt};
}

TEST_F(RunServiceCliTest, RunTestsRefusesABundleWhoseOwnTestsFail) {
  const auto run_with_tests = [&](std::vector<pellory_contracts::PolicyTest> tests, bool option) {
    serve_keys_and_bundle("active", "", "prod", std::move(tests));
    std::vector<std::string> args = {"run", start_template(), "--policy-service-url",
                                      server_.url(), "--policy-service-scope", "prod",
                                      "--policy-service-token", kToken};
    if (option) args.push_back("--policy-service-run-tests");
    return run(args);
  };
  const auto passing = shipped_case("start allowed", "corvane:flow.start",
                                    tessil_policy::Decision::Allow);
  const auto failing = shipped_case("stop denied", "corvane:flow.stop",
                                    tessil_policy::Decision::Deny);

  const auto refused = run_with_tests({passing, failing}, true);
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_TRUE(refused.err.starts_with(
      "error: the policy service's bundle fails its own tests (1 of 2 policy test case(s) "
      "failed), refusing its ruleset; first: FAIL stop denied: expected deny, got "
      "not_applicable \u2014 "))
      << refused.err;
  EXPECT_EQ(refused.err.find('\n'), refused.err.size() - 1) << refused.err;

  // Passing tests, or the option not given, and the ruleset is used.
  const auto passed = run_with_tests({passing}, true);
  EXPECT_EQ(passed.exit_status, 0) << passed.err;
  const auto not_asked = run_with_tests({passing, failing}, false);
  EXPECT_EQ(not_asked.exit_status, 0) << not_asked.err;
}

TEST_F(RunServiceCliTest, FailuresNameTheCauseAndNeverTheToken) {
  serve_keys_and_bundle("revoked");
  const auto revoked = run({"run", start_template(), "--policy-service-url", server_.url(),
                            "--policy-service-scope", "prod", "--policy-service-token", kToken});
  EXPECT_EQ(revoked.exit_status, 1);
  EXPECT_EQ(revoked.out, "");
  EXPECT_EQ(revoked.err,
            "error: Pellory bundle failed local verification: bundle is signed by an untrusted "
            "key, or a key whose status no longer verifies\n");

  const auto missing_scope = run({"run", start_template(), "--policy-service-url", server_.url(),
                                  "--policy-service-scope", "other", "--policy-service-token",
                                  kToken});
  EXPECT_EQ(missing_scope.exit_status, 1);
  EXPECT_EQ(missing_scope.err, "error: GET " + server_.url() +
                                   "/v1/scopes/other/ruleset: HTTP status 404\n");
  // A login redirect that hands the token back percent-encoded: the location
  // is shown without its query.
  server_.respond("/login-first/v1/trust-keys",
                  CannedResponse{302, "", {{"Location", "/login?t=%74ok%2DVery-Secret-42"}}});
  const auto redirected =
      run({"run", start_template(), "--policy-service-url", server_.url() + "/login-first",
           "--policy-service-scope", "prod", "--policy-service-token", kToken});
  EXPECT_EQ(redirected.exit_status, 1);
  EXPECT_EQ(redirected.err, "error: GET " + server_.url() +
                                "/login-first/v1/trust-keys: HTTP status 302: redirect to \"" +
                                server_.url() + "/login\" not followed\n");
  for (const auto* r : {&revoked, &missing_scope, &redirected}) {
    EXPECT_EQ(r->err.find(kToken), std::string::npos);
    EXPECT_EQ(r->out.find(kToken), std::string::npos);
  }
}

// Every text of run's that comes from the service options (the URL and the
// scope, in the error line and in the report's policy line), given on the
// command line or in the environment, with each kind of character that could
// forge a line or drive a terminal: shown escaped, the error on one line.
TEST_F(RunServiceCliTest, ShowsTheServiceUrlAndScopeEscapedOnOneLine) {
  const std::string template_path = start_template();
  const struct {
    std::string label;
    std::string raw;
    std::string shown;
    // As the HTTP library sends it in a request target; empty when it refuses
    // a URL holding it.
    std::string sent;
  } characters[] = {
      {"line break and a forged line", "\nerror: forged", "\\nerror: forged", ""},
      {"escape sequence", "\x1b[2J", "\\u{1b}[2J", ""},
      {"C1 control sequence introducer", "\u009b2J", "\\u{9b}2J", "%c2%9b2J"},
      {"right-to-left override", "\u202e", "\\u{202e}", "%e2%80%ae"},
  };
  const auto expect_one_line = [](const test_support::RunResult& r, const std::string& start) {
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with(start)) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    for (const char* raw : {"\x1b", "\u009b", "\u202e"}) {
      EXPECT_EQ(r.err.find(raw), std::string::npos) << r.err;
    }
  };
  serve_keys_and_bundle();
  for (const auto& c : characters) {
    SCOPED_TRACE(c.label);
    const std::string url = server_.url() + "/" + c.raw;
    const std::string scope = "p" + c.raw;
    const std::string url_error =
        "error: GET " + server_.url() + "/" + c.shown + "/v1/trust-keys: ";
    const std::string scope_error =
        "error: GET " + server_.url() + "/v1/scopes/p" + c.shown + "/ruleset: ";
    expect_one_line(run({"run", template_path, "--policy-service-url", url,
                         "--policy-service-scope", "prod", "--policy-service-token", kToken}),
                    url_error);
    expect_one_line(run({"run", template_path}, {{"CORVANE_POLICY_SERVICE_URL", url},
                                                 {"CORVANE_POLICY_SERVICE_SCOPE", "prod"},
                                                 {"CORVANE_POLICY_SERVICE_TOKEN", kToken}}),
                    url_error);
    expect_one_line(run({"run", template_path, "--policy-service-url", server_.url(),
                         "--policy-service-scope", scope, "--policy-service-token", kToken}),
                    scope_error);
    expect_one_line(run({"run", template_path}, {{"CORVANE_POLICY_SERVICE_URL", server_.url()},
                                                 {"CORVANE_POLICY_SERVICE_SCOPE", scope},
                                                 {"CORVANE_POLICY_SERVICE_TOKEN", kToken}}),
                    scope_error);
    if (c.sent.empty()) continue;

    // Served under those names, the run succeeds and its policy line names them.
    serve_keys_and_bundle("active", "/" + c.sent, "p" + c.sent);
    const auto served = run({"run", template_path}, {{"CORVANE_POLICY_SERVICE_URL", url},
                                                     {"CORVANE_POLICY_SERVICE_SCOPE", scope},
                                                     {"CORVANE_POLICY_SERVICE_TOKEN", kToken}});
    EXPECT_EQ(served.exit_status, 0) << served.err;
    const std::string policy_line = served.out.substr(0, served.out.find('\n') + 1);
    EXPECT_TRUE(policy_line.ends_with(" \u2014 source: pellory-service " + server_.url() + "/" +
                                      c.shown + " scope=p" + c.shown +
                                      " (verified locally against 1 fetched trust key(s))\n"))
        << served.out;
  }
}

// A password in the service URL is used for nothing the token does not
// override, and shown nowhere: not in the policy line, an error, or a
// redirect's location resolved against the URL.
TEST_F(RunServiceCliTest, NeverShowsThePasswordOfTheServiceUrl) {
  serve_keys_and_bundle();
  server_.respond("/moved/v1/trust-keys", CannedResponse{302, "", {{"Location", "/elsewhere"}}});
  const std::string template_path = start_template();
  const std::string authority = "127.0.0.1:" + std::to_string(server_.port());
  const std::string url = "http://ops:hunter2@" + authority;
  const std::string shown = "http://ops:***@" + authority;
  const auto run_with = [&](const std::string& base, const std::string& scope, bool json = false) {
    std::vector<std::string> args = {
        "run", template_path, "--policy-service-url", base, "--policy-service-scope", scope};
    if (json) args.push_back("--json");
    return run(args, {{"CORVANE_POLICY_SERVICE_TOKEN", kToken}});
  };

  const auto served = run_with(url, "prod");
  EXPECT_EQ(served.exit_status, 0) << served.err;
  EXPECT_NE(served.out.find(" \u2014 source: pellory-service " + shown + " scope=prod ("),
            std::string::npos)
      << served.out;
  const auto as_json = run_with(url, "prod", true);
  EXPECT_EQ(as_json.exit_status, 0) << as_json.err;
  const auto missing_scope = run_with(url, "other");
  EXPECT_EQ(missing_scope.err,
            "error: GET " + shown + "/v1/scopes/other/ruleset: HTTP status 404\n");
  const auto moved = run_with(url + "/moved", "prod");
  EXPECT_EQ(moved.err, "error: GET " + shown +
                           "/moved/v1/trust-keys: HTTP status 302: redirect to \"" + shown +
                           "/elsewhere\" not followed\n");
  for (const auto* r : {&served, &as_json, &missing_scope, &moved}) {
    EXPECT_EQ(r->out.find("hunter2"), std::string::npos) << r->out;
    EXPECT_EQ(r->err.find("hunter2"), std::string::npos) << r->err;
  }
  // The requests carried the token, not the URL's user information.
  expect_every_request_carried_the_token();
}

// A header line far beyond any sensible size ends the run with the bound it
// crossed, not with a lack of memory: the HTTP library refuses such a line
// (past 100 KiB) as if memory had run out.
TEST_F(RunServiceCliTest, AHugeResponseHeaderNamesTheBoundItCrossed) {
  server_.respond(
      "/v1/trust-keys",
      CannedResponse{
          200, R"({"data":[]})", {{"X-Padding", std::string(std::size_t{1} << 20, 'x')}}});
  const auto r = run({"run", start_template(), "--policy-service-url", server_.url(),
                      "--policy-service-scope", "prod"},
                     {{"CORVANE_POLICY_SERVICE_TOKEN", kToken}});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "error: GET " + server_.url() +
                       "/v1/trust-keys: response headers larger than 64 KiB\n");
}

// A variable that is set counts as given, even when empty: each of the four
// behaves as its option given the empty text does, never as if it were unset
// (which would fall back on the compiled-in ruleset, or ask for the option).
TEST_F(RunServiceCliTest, AnEmptyVariableCountsAsGivenLikeAnEmptyOption) {
  serve_keys_and_bundle();
  const std::string template_path = start_template();
  const std::map<std::string, std::string> passphrase = {{"CORVANE_POLICY_PASSPHRASE", "pw"}};
  ASSERT_EQ(run({"policy", "keygen", "--out", path("k.json")}, passphrase).exit_status, 0);
  const std::vector<std::string> sign = {
      "policy",        "sign",         "--in",  example("rulesets/change-window.json"),
      "--signing-key", path("k.json"), "--out", path("s.json")};
  const struct {
    std::string variable;
    std::string option;
    std::vector<std::string> args;
    // The other variables the command needs.
    std::map<std::string, std::string> others;
    int exit_status;
    // How standard output and standard error start.
    std::string out;
    std::string err;
  } cases[] = {
      {"CORVANE_POLICY_SERVICE_URL",
       "--policy-service-url",
       {"run", template_path},
       {{"CORVANE_POLICY_SERVICE_SCOPE", "prod"}, {"CORVANE_POLICY_SERVICE_TOKEN", kToken}},
       1,
       "",
       "error: GET /v1/trust-keys: "},
      {"CORVANE_POLICY_SERVICE_SCOPE",
       "--policy-service-scope",
       {"run", template_path},
       {{"CORVANE_POLICY_SERVICE_URL", server_.url()}, {"CORVANE_POLICY_SERVICE_TOKEN", kToken}},
       1,
       "",
       "error: GET " + server_.url() + "/v1/scopes//ruleset: HTTP status 404\n"},
      {"CORVANE_POLICY_SERVICE_TOKEN",
       "--policy-service-token",
       {"run", template_path},
       {{"CORVANE_POLICY_SERVICE_URL", server_.url()}, {"CORVANE_POLICY_SERVICE_SCOPE", "prod"}},
       0,
       "policy: ruleset 0b9d6f3e-2c41-4a57-9e08-7d1f5a3c2b64 v3 (1 rules) \u2014 source: "
       "pellory-service " +
           server_.url() + " scope=prod ",
       ""},
      {"CORVANE_POLICY_PASSPHRASE",
       "--passphrase",
       sign,
       {},
       1,
       "",
       "error: could not unlock the ruleset-signing key \u2014 wrong passphrase, or a "
       "corrupted/tampered key file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable);
    std::map<std::string, std::string> empty_variable = c.others;
    empty_variable[c.variable] = "";
    std::vector<std::string> empty_option = c.args;
    empty_option.insert(empty_option.end(), {c.option, ""});
    for (const auto& r : {run(c.args, empty_variable), run(empty_option, c.others)}) {
      EXPECT_EQ(r.exit_status, c.exit_status) << r.err;
      EXPECT_TRUE(r.out.starts_with(c.out)) << r.out;
      EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
      if (c.out.empty()) {
        EXPECT_EQ(r.out, "");
      }
      if (c.err.empty()) {
        EXPECT_EQ(r.err, "");
      }
    }
  }
  EXPECT_FALSE(std::filesystem::exists(path("s.json")));
}

// The network faults of the policy service client's own tests, through the
// program: one error line, nothing on stdout, no file written, no token shown.
// Faults that only a time bound ends are left to the client's tests, which
// shorten the bounds; here they would take the shipped minute.
TEST_F(RunServiceCliTest, NetworkFaultsPrintOneErrorLineAndWriteNothing) {
  const test_support::NetworkFaults network;
  const std::string template_path = start_template();
  std::size_t ran = 0;
  for (const auto& fault : network.faults(std::chrono::seconds(60))) {
    if (fault.waits_for_a_bound) continue;
    SCOPED_TRACE(fault.label);
    ++ran;
    const auto r = run({"run", template_path, "--policy-service-url", fault.base_url,
                        "--policy-service-scope", "prod"},
                       {{"CORVANE_POLICY_SERVICE_TOKEN", kToken}});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    if (fault.library_wording) {
      EXPECT_TRUE(r.err.starts_with("error: " + fault.message)) << r.err;
      EXPECT_NE(r.err.find(fault.library_word), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    } else {
      EXPECT_EQ(r.err, "error: " + fault.message + "\n");
    }
    EXPECT_EQ(r.err.find(kToken), std::string::npos) << r.err;
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      files.insert(entry.path().filename().string());
    }
    EXPECT_EQ(files, std::set<std::string>{"t.json"});
  }
  EXPECT_EQ(ran, 8u);
  EXPECT_EQ(network.redirect_target_requests(), 0u);
}

// A pin names the keys this machine trusts the service to sign with: a bundle
// signed by any other key the service publishes is refused before any step
// runs.
TEST_F(RunServiceCliTest, APinnedServiceKeyVerifiesAndAnUnpinnedOneIsRefused) {
  serve_keys_and_bundle();
  const std::map<std::string, std::string> env = {{"CORVANE_POLICY_SERVICE_TOKEN", kToken}};
  const std::vector<std::string> args = {"run", start_template(), "--policy-service-url",
                                         server_.url(), "--policy-service-scope", "prod"};
  const auto with_pin = [&](const std::string& pin) {
    std::vector<std::string> pinned = args;
    pinned.insert(pinned.end(), {"--policy-service-pin", pin});
    return pinned;
  };
  const std::string other_key = "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c";
  const std::string pins = write("pins.json", R"({"trusted_keys": [")" + other_key + R"(", ")" +
                                                  kKeyHex + R"("]})");
  const auto pinned = run(with_pin(pins), env);
  EXPECT_EQ(pinned.exit_status, 0) << pinned.err;
  EXPECT_NE(pinned.out.find("policy allowed 'flow.start' with Allow"), std::string::npos)
      << pinned.out;

  const std::string others = write("others.json", R"({"trusted_keys": [")" + other_key + R"("]})");
  const struct {
    const char* label;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string store;
    std::size_t offered;
  } refusals[] = {
      {"pin of another key", with_pin(others), env, others, 0},
      {"pin from the environment", args,
       {{"CORVANE_POLICY_SERVICE_TOKEN", kToken}, {"CORVANE_POLICY_SERVICE_PIN", others}}, others, 0},
      {"empty pin store", with_pin(path("absent.json")), env, path("absent.json"), 0},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.label);
    const auto r = run(c.args, c.env);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "error: Pellory bundle from " + server_.url() +
                         " verifies only against a fetched key that " + c.store +
                         " does not pin (" + std::to_string(c.offered) +
                         " of the fetched keys pinned) \u2014 refusing a signer this machine never "
                         "chose to trust\n");
    EXPECT_EQ(r.err.find(kToken), std::string::npos);
  }

  // The pinned key is published too, but the bundle is signed by another.
  server_.respond("/v1/trust-keys",
                  CannedResponse{200, R"({"data":[{"key_id":"1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f",)"
                                      R"("verifying_key_hex":")" + other_key +
                                          R"(","status":"active"},{"key_id":")" + kKeyId +
                                          R"(","verifying_key_hex":")" + kKeyHex +
                                          R"(","status":"active"}]})"});
  const auto offered = run(with_pin(others), env);
  EXPECT_EQ(offered.exit_status, 1);
  EXPECT_EQ(offered.err, "error: Pellory bundle from " + server_.url() +
                             " verifies only against a fetched key that " + others +
                             " does not pin (1 of the fetched keys pinned) \u2014 refusing a "
                             "signer this machine never chose to trust\n");
}

}  // namespace
