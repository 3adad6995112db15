// What runs is what was signed: a signature covers the composed form of its
// texts, so rewriting an accented letter as letter + combining mark inside a
// signed file keeps the signature good, and must change nothing the program
// decides or shows.

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "json/record.hpp"
#include "test_support/cli_fixture.hpp"
#include "test_support/local_http_server.hpp"
#include "test_support/policy_bundle_fixtures.hpp"
#include "test_support/template_builder.hpp"
#include "test_support/test_keys.hpp"
#include "tessil_policy/ruleset.hpp"

namespace {

using test_support::TemplateBuilder;

// Each text of the fixtures holds its own accented letter, so one edit
// reaches one text: the precomposed letter and the letter + combining mark
// that a signature cannot tell apart.
struct Spelling {
  const char* what;
  std::string composed;
  std::string decomposed;
};
// Used both as the ruleset's condition key and as the --fact name that run_in_city passes, so an
// edit of the key inside the signed text must still meet the typed fact.
const Spelling kConditionKey{"condition key and fact name", "st\u00e4dt", "sta\u0308dt"};
// The deny rule matches only this city, so whether a run is denied shows whether the edited value
// still matches the composed fact.
const Spelling kConditionValue{"condition value and fact value", "Z\u00fcrich", "Zu\u0308rich"};
const Spelling kRuleId{"rule id", "r\u00e8gle", "re\u0300gle"};
const Spelling kRuleName{"rule name", "Se\u00f1or freeze", "Sen\u0303or freeze"};

// A ruleset whose first rule denies the start in one city; every other start
// is allowed.
std::string ruleset_json() {
  // Only the composed spellings go in, so the signed file holds each accented letter precomposed.
  // The deny rule fires only when the fact equals the composed city, which makes the reference run
  // a denial with exit status 2.
  return R"({"ruleset_id":"5e1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b","product_id":"corvane",)"
         R"("version":2,"rules":[{"rule_id":")" + kRuleId.composed + R"(","rule_name":")" +
         kRuleName.composed +
         R"(","action":"corvane:flow.start","facts":{")" + kConditionKey.composed +
         R"(":{"op":"equals","value":")" + kConditionValue.composed +
         R"("}},"effect":"deny"},{"rule_id":"open","action":"corvane:flow.start","effect":"allow"}]})";
}

// Replaces only the first occurrence. If the spelling is not found, for instance because the
// signer wrote it escaped, the EXPECT fails with the whole text and the text comes back unchanged.
std::string edited(std::string text, const Spelling& spelling) {
  const std::size_t at = text.find(spelling.composed);
  EXPECT_NE(at, std::string::npos) << spelling.what << " not in " << text;
  if (at != std::string::npos) text.replace(at, spelling.composed.size(), spelling.decomposed);
  return text;
}

// Masks every lowercase 8-4-4-4-12 hex id as "<id>", so outputs that differ only in ids made per
// run still compare equal. The regex is built once and then reused.
std::string without_ids(const std::string& text) {
  static const std::regex kUuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  return std::regex_replace(text, kUuid, "<id>");
}

class SignedTextsCliTest : public test_support::CliTest {
 protected:
  // Runs `args` with the city fact typed in `fact_spelling`.
  test_support::RunResult run_in_city(std::vector<std::string> args,
                                      const std::string& fact_spelling) {
    // The fact name is always the composed key, so only the file's side of the key is ever edited.
    args.insert(args.end(), {"--fact", kConditionKey.composed + "=" + fact_spelling});
    return run(args);
  }

  // The same run on the signed text as signed and on each edit of it, each put
  // in place by `publish`: the outcome never changes, and it is the one the
  // signer meant.
  void expect_every_edit_decides_alike(const std::string& signed_text,
                                       const std::function<void(const std::string&)>& publish,
                                       const std::vector<Spelling>& edits,
                                       const std::vector<std::string>& args, int exit_status,
                                       const std::string& expected_line) {
    // The untouched signed text runs first and sets the reference that every edit is compared
    // with.
    publish(signed_text);
    const auto reference = run_in_city(args, kConditionValue.composed);
    // ASSERT stops here, because if the signed text itself does not give the expected status,
    // every later comparison would be made against a wrong reference.
    ASSERT_EQ(reference.exit_status, exit_status) << reference.err;
    EXPECT_NE(reference.out.find(expected_line), std::string::npos) << reference.out;
    for (const Spelling& spelling : edits) {
      SCOPED_TRACE(spelling.what);
      // Each edit starts again from the signed text, so exactly one spelling differs per run.
      publish(edited(signed_text, spelling));
      const auto r = run_in_city(args, kConditionValue.composed);
      EXPECT_EQ(r.exit_status, exit_status) << r.err;
      EXPECT_EQ(without_ids(r.out), without_ids(reference.out));
      EXPECT_EQ(r.err, reference.err);
    }
    // Restores the signed text, since the last loop pass left an edited one in place. This way the
    // typed-fact run differs from the reference only in the fact.
    publish(signed_text);
    SCOPED_TRACE("fact typed as letter + mark");
    // The fact now arrives decomposed while the file holds it composed, so a match here cannot
    // rest on equal bytes.
    const auto typed = run_in_city(args, kConditionValue.decomposed);
    EXPECT_EQ(typed.exit_status, exit_status) << typed.err;
    EXPECT_EQ(without_ids(typed.out), without_ids(reference.out));
  }

  std::function<void(const std::string&)> publish_as(const std::string& name) {
    // `name` is captured by value so the callable outlives the argument, and `this` lets it write
    // into the fixture's directory.
    return [this, name](const std::string& text) { write(name, text); };
  }

  std::string read(const std::string& name) const {
    // Binary mode keeps the signed bytes as written, so an edit differs from the signed text only
    // in the swapped spelling.
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The template runs one policy check on flow.start, the action both ruleset rules name. write
  // returns the file's path, which becomes the template argument of run.
  std::string start_template() {
    return write("t.json",
                 TemplateBuilder().step(1, test_support::policy_check("flow.start")).json());
  }
};

const std::string kDenied = "running -> failed: policy blocked 'flow.start' with Deny";

TEST_F(SignedTextsCliTest, AnEditedSignedRulesetDecidesAsSigned) {
  // keygen and sign both read the passphrase from this environment, so they must be given the same
  // one.
  const std::map<std::string, std::string> env = {{"CORVANE_POLICY_PASSPHRASE", "pw"}};
  const auto keygen = run({"--json", "policy", "keygen", "--out", path("k.json")}, env);
  ASSERT_EQ(keygen.exit_status, 0) << keygen.err;
  // Skips the 14 characters of "public_key":" and takes the 64 hex characters that follow.
  const std::string public_key =
      keygen.out.substr(keygen.out.find("\"public_key\":\"") + 14, 64);
  // Without this entry, the trust store would hold no key that can verify the signed ruleset.
  ASSERT_EQ(run({"policy", "trust-key", "--trust-store", path("trust.json"), "--add", public_key})
                .exit_status,
            0);
  const auto signed_ruleset = run({"policy", "sign", "--in", write("r.json", ruleset_json()),
                                   "--signing-key", path("k.json"), "--out", path("zr.json")},
                                  env);
  ASSERT_EQ(signed_ruleset.exit_status, 0) << signed_ruleset.err;

  // All four spellings are edited because the ruleset holds all four. Exit status 2 goes with the
  // denied run.
  expect_every_edit_decides_alike(
      read("zr.json"), publish_as("zr.json"), {kConditionKey, kConditionValue, kRuleId, kRuleName},
      {"run", start_template(), "--ruleset", path("zr.json"), "--trust-store", path("trust.json")},
      2, kDenied);
}

TEST_F(SignedTextsCliTest, AnEditedTemplateBundleTakesTheSignedBranch) {
  // The same seed file signs the bundle and, passed as --publisher-key, verifies it.
  const std::string seed = write("k.hex", std::string(test_support::kRfc8032Test1Seed));
  // Step 1 branches on the key. Only a value equal to the city takes the edge to approval step 2,
  // which parks the run; any other value takes the default edge to step 3.
  const std::string t = write(
      "t.json", TemplateBuilder()
                    .step(1, test_support::branch(kConditionKey.composed))
                    .step(2, test_support::approval(3600))
                    .step(3)
                    .edge(1, 2, kConditionValue.composed)
                    .edge(1, 3)
                    .json());
  const auto signed_bundle = run({"sign", t, "--key-file", seed, "--out", path("b.json")});
  ASSERT_EQ(signed_bundle.exit_status, 0) << signed_bundle.err;

  // Only key and value are edited, since a template holds no rule id or name.
  // "waiting_for_approval" shows the city edge was taken.
  expect_every_edit_decides_alike(read("b.json"), publish_as("b.json"),
                                  {kConditionKey, kConditionValue},
                                  {"run", path("b.json"), "--publisher-key", seed}, 0,
                                  "status: waiting_for_approval");
}

TEST_F(SignedTextsCliTest, AnEditedPolicyBundleDecidesAsSigned) {
  // The ruleset is parsed and signed into a bundle in process, without the CLI, under a fixed key
  // id.
  auto ruleset = json::read_document(ruleset_json(), tessil_policy::read_policy_ruleset);
  ASSERT_TRUE(ruleset.has_value()) << ruleset.error().message();
  const std::string key_id = "8f14e45f-ceea-4672-9f0e-5d3b1c7a9e21";
  const std::string bundle = test_support::signed_policy_bundle_json(
      test_support::signing_key(test_support::kRfc8032Test1Seed),
      tessil_contracts::KeyId::parse(key_id).value(), *ruleset);
  // The public half of RFC 8032 test 1.
  const std::string key_hex = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
  test_support::LocalHttpServer server;
  // The service lists the verifying key as active under the same id the bundle names, so the run
  // can check the bundle against it.
  server.respond("/v1/trust-keys",
                 test_support::CannedResponse{
                     200, R"({"data":[{"key_id":")" + key_id + R"(","verifying_key_hex":")" +
                              key_hex + R"(","status":"active"}]})"});
  // Each publish replaces the canned answer at the ruleset path, so the next run fetches that
  // text.
  const auto publish = [&server](const std::string& answer) {
    server.respond("/v1/scopes/prod/ruleset", test_support::CannedResponse{200, answer});
  };

  // The bundle sits inside the service's response envelope. Edits are made to the whole answer and
  // reach the texts inside the bundle.
  expect_every_edit_decides_alike(
      R"({"data":{"pack_name":"baseline","version":2,"bundle":)" + bundle + "}}", publish,
      {kConditionKey, kConditionValue, kRuleId, kRuleName},
      {"run", start_template(), "--policy-service-url", server.url(), "--policy-service-scope",
       "prod", "--policy-service-token", "tok"},
      2, kDenied);
}

}  // namespace
