// corvanectl run, end to end.

#include <filesystem>
#include <regex>

#include "json/document.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"
#include "tessil_crypto/canonical.hpp"
#include "tessil_crypto/hash.hpp"
#include "test_support/cli_fixture.hpp"
#include "test_support/template_builder.hpp"
#include "test_support/test_keys.hpp"

namespace {

using test_support::approval;
using test_support::CliTest;
using test_support::policy_check;
using test_support::TemplateBuilder;

// Ids are random on every run; the report's shape is what is compared.
std::string without_ids(const std::string& text) {
  // Exercises `run` end to end: the tool loads a template or a signed bundle, chooses a policy
  // ruleset (the compiled-in default or a signed ruleset checked against a trust store), executes
  // the flow, and prints a report of status, hash-linked transitions, approvals, queued adapter
  // actions and open tasks, or a single JSON line under --json. Human reports are compared after
  // without_ids masks each UUID, because instance, decision and task ids change on every run. JSON
  // reports are parsed with the project's json library to read facts and to recompute the audit
  // hash chain with tessil_crypto. Other tests fix the order in which options are checked, the
  // limits on file reads, the escaping of untrusted text, and the refusal of unsigned or foreign
  // inputs.
  static const std::regex kUuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  // Only lowercase hex in the 8-4-4-4-12 layout matches, and every match becomes the same "<id>",
  // so two different ids look identical after masking.
  return std::regex_replace(text, kUuid, "<id>");
}

std::string facts_of(const std::string& instance_json) {
  auto document = json::Document::parse(instance_json);
  EXPECT_TRUE(document.has_value()) << instance_json;
  const json::Value instance = json::Value::from_element(document->root());
  // A linear scan over the members; the first "facts" found wins.
  for (const auto& [key, value] : instance.as_object().members()) {
    if (key == "facts") return json::write_compact(value);
  }
  return "<none>";
}

// The compiled-in ruleset's id shows as <id> once ids are taken out.
const std::string kCompiledIn =
    "policy: ruleset <id> v1 (4 rules) \u2014 source: compiled-in default\n";
// This header follows the policy line when a plain template runs without any publisher key.
const std::string kDevelopment = "mode: development (unsigned template)\n";

TEST_F(CliTest, RunReportsAFlowThatParksAtAManualTask) {
  const auto r = run({"run", write("t.json", TemplateBuilder().step(1).json())});
  // A manual task parks the flow, which still counts as success: status waiting_for_task, exit 0,
  // and one open task.
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(without_ids(r.out), kCompiledIn + kDevelopment +
                                    "instance <id> \u2014 status: waiting_for_task\n"
                                    "transitions:\n"
                                    "  0 draft -> pending: created\n"
                                    "  1 pending -> running: started\n"
                                    "  2 running -> waiting_for_task: manual task\n"
                                    "audit chain verified: true\n"
                                    "approvals: 0\n"
                                    "adapter actions queued: 0\n"
                                    "open tasks: 1\n"
                                    "  <id> [open] Do it\n"
                                    "\n");
  EXPECT_EQ(r.err, "");
  // The compiled-in ruleset id is fixed, so it is checked on the raw output because without_ids
  // masks it above.
  EXPECT_TRUE(r.out.starts_with("policy: ruleset 636f7276-616e-6500-0000-000000000021 v1")) << r.out;
}

TEST_F(CliTest, RunOfADeniedPolicyCheckFailsTheInstanceWithExitStatusTwo) {
  const std::string t =
      write("t.json", TemplateBuilder().step(1, policy_check("flow.start-high-risk")).step(2).edge(1, 2).json());
  // change_window=closed makes the high-risk start rule match; a denied flow exits 2, apart from
  // the status 1 used for errors.
  const auto human = run({"run", t, "--fact", "change_window=closed"});
  EXPECT_EQ(human.exit_status, 2) << human.err;
  EXPECT_EQ(without_ids(human.out),
            kCompiledIn + kDevelopment +
                "instance <id> \u2014 status: failed\n"
                "transitions:\n"
                "  0 draft -> pending: created\n"
                "  1 pending -> running: started\n"
                "  2 running -> failed: policy blocked 'flow.start-high-risk' with Deny\n"
                "      policy provenance: decision <id> from ruleset <id> v1, matched "
                "[\"high-risk-start-outside-change-window\"]\n"
                "audit chain verified: true\n"
                "approvals: 0\n"
                "adapter actions queued: 0\n"
                "open tasks: 0\n"
                "\n");

  const auto json = run({"--json", "run", t});
  EXPECT_EQ(json.exit_status, 2);
  // The only newline must be the last character, which proves the JSON report is a single line.
  EXPECT_EQ(json.out.find('\n'), json.out.size() - 1) << "one line";
  EXPECT_NE(json.out.find(R"("status":"failed")"), std::string::npos) << json.out;
  // Under --json the human policy header is not printed, so stdout stays parseable JSON.
  EXPECT_EQ(json.out.find("policy:"), std::string::npos);
}

TEST_F(CliTest, RunReportsApprovalsAndQueuedActions) {
  const auto gate = run({"run", write("t.json", TemplateBuilder().step(1, approval(60)).json())});
  EXPECT_EQ(gate.exit_status, 0) << gate.err;
  // The approval gate is reported with its count and then indented details on the following line.
  EXPECT_NE(gate.out.find("approvals: 1\n  "), std::string::npos) << gate.out;
  EXPECT_NE(gate.out.find("[pending] board\n"), std::string::npos) << gate.out;

  // The notification step queues one webhook action before the allowed policy check, after which
  // the flow completes.
  const auto flow = run({"run", write("a.json", TemplateBuilder()
                                                    .step(1, test_support::notification("deploys"))
                                                    .step(2, policy_check("notify.ops"))
                                                    .edge(1, 2)
                                                    .json())});
  EXPECT_EQ(flow.exit_status, 0) << flow.err;
  EXPECT_EQ(without_ids(flow.out),
            kCompiledIn + kDevelopment +
                "instance <id> \u2014 status: completed\n"
                "transitions:\n"
                "  0 draft -> pending: created\n"
                "  1 pending -> running: started\n"
                "  2 running -> running: policy allowed 'notify.ops' with Allow\n"
                "      policy provenance: decision <id> from ruleset <id> v1, matched "
                "[\"notify-ops\"]\n"
                "  3 running -> completed: flow end\n"
                "audit chain verified: true\n"
                "approvals: 0\n"
                "adapter actions queued: 1\n"
                "  <id> [queued] {\"adapter\":\"webhook_notification\",\"endpoint_name\":\"deploys\"}\n"
                "open tasks: 0\n"
                "\n");
}

TEST_F(CliTest, RunTurnsFactOptionsIntoFacts) {
  const std::string t = write("t.json", TemplateBuilder().step(1).json());
  // A fact splits at the first '=': "env=a=b" keeps "a=b" as the value, a key may be empty, a
  // repeated key keeps its last value, and the output lists keys in order, so "b=" given first
  // still comes out after "a".
  const struct {
    std::vector<std::string> facts;
    std::string json;
  } cases[] = {
      {{"env=a=b"}, R"({"env":"a=b"})"},
      {{"=v"}, R"({"":"v"})"},
      {{"k=1", "k=2"}, R"({"k":"2"})"},
      {{"b=", "a=1"}, R"({"a":"1","b":""})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // --json goes before the subcommand as a global option.
    std::vector<std::string> args = {"--json", "run", t};
    for (const auto& fact : c.facts) {
      args.push_back("--fact");
      args.push_back(fact);
    }
    const auto r = run(args);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(facts_of(r.out), c.json);
  }
}

TEST_F(CliTest, RunBoundsEveryRead) {
  // Sparse: one byte over the documented maximum, and nothing on disk.
  const std::string huge = write("huge.json", "");
  // 1024*1024*1024+1 = 1073741825 bytes, one byte over the 1 GiB limit; resize_file extends the
  // file without writing data.
  std::filesystem::resize_file(huge, 1024 * 1024 * 1024 + 1);
  const std::string seed = write("k.hex", std::string(test_support::kRfc8032Test1Seed));
  // Signing a real bundle means that only the key file is at fault in the publisher-key case.
  const auto signed_bundle = run({"sign", write("t.json", TemplateBuilder().step(1).json()),
                                  "--key-file", seed, "--out", "b.json"});
  ASSERT_EQ(signed_bundle.exit_status, 0) << signed_bundle.err;
  const std::string too_large = huge + ": file too large (limit 1 GiB)";
  const struct {
    const char* label;
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {"template", {"run", huge}, too_large},
      {"bundle", {"run", huge, "--publisher-key", seed}, too_large},
      {"publisher key",
       {"run", "b.json", "--publisher-key", "/dev/zero"},
       "/dev/zero: not a regular file"},
      {"ruleset", {"run", "t.json", "--ruleset", huge, "--trust-store", "trust.json"}, too_large},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto r = run(c.args);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "error: " + c.error + "\n");
  }
}

// Each case holds several problems, and the test expects only the earliest one to be reported; the
// template absent.json is not touched until every option check before it passes.
TEST_F(CliTest, RunChecksItsOptionsInOrderBeforeReadingAnything) {
  const struct {
    const char* label;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string error;
  } cases[] = {
      {"fact without =", {"run", "absent.json", "--fact", "x", "--ruleset", "r"}, {},
       "error: --fact expects key=value, got x\n"},
      {"service without scope", {"run", "absent.json"}, {{"CORVANE_POLICY_SERVICE_URL", "http://127.0.0.1:9"}},
       "error: --policy-service-url requires --policy-service-scope\n"},
      {"service without token", {"run", "absent.json", "--policy-service-url", "http://127.0.0.1:9",
                                 "--policy-service-scope", "prod"}, {},
       "error: --policy-service-url requires --policy-service-token\n"},
      {"pin without service", {"run", "absent.json", "--policy-service-pin", "pin.json"}, {},
       "error: --policy-service-pin requires --policy-service-url \u2014 a pin only limits the "
       "keys a policy service may vouch for its bundle with\n"},
      {"pin from the environment beside a ruleset",
       {"run", "absent.json", "--ruleset", "r.json", "--trust-store", "trust.json"},
       {{"CORVANE_POLICY_SERVICE_PIN", "pin.json"}},
       "error: --policy-service-pin requires --policy-service-url \u2014 a pin only limits the "
       "keys a policy service may vouch for its bundle with\n"},
      {"ruleset without trust store", {"run", "absent.json", "--ruleset", "absent-ruleset.json"}, {},
       "error: --ruleset requires --trust-store \u2014 a signed ruleset is verified against "
       "explicitly trusted keys, never accepted on structure or a signature alone\n"},
      {"missing template", {"run", "absent.json", "--trust-store", "ignored.json"}, {},
       "error: absent.json: No such file or directory\n"},
      {"bundle expected", {"run", write("t.json", TemplateBuilder().step(1).json()), "--publisher-key",
                           write("k.hex", std::string(test_support::kRfc8032Test1Seed))}, {},
       "error: bundle parse: missing field `format_version` at line 1 column 1\n"},
      {"missing bundle file", {"run", "absent.json", "--publisher-key", "k.hex"}, {},
       "error: No such file or directory\n"},
      {"invalid template", {"run", write("c.json", TemplateBuilder().step(1).step(2).edge(1, 2).edge(2, 1).json())},
       {}, "error: definition invalid: expected exactly one start step, found 0\n"},
      {"engine error", {"run", write("br.json", TemplateBuilder().step(1, test_support::branch("region"))
                                                   .step(2).edge(1, 2, "us").json()), "--fact", "region=eu"},
       {}, "error: definition invalid: branch on 'region' has no matching or default edge\n"},
      // Texts from options and files show escaped: they cannot forge a line
      // or drive the terminal.
      {"fact without = holding controls", {"run", "absent.json", "--fact", "x\nerror: forged\x1b[2J\u009b\u202e"}, {},
       "error: --fact expects key=value, got x\\nerror: forged\\u{1b}[2J\\u{9b}\\u{202e}\n"},
      {"branch fact holding controls",
       {"run", write("bc.json", TemplateBuilder().step(1, test_support::branch(R"(re\ngion\u001b[2J\u009b\u202e)"))
                                   .step(2).edge(1, 2, "us").json())},
       {}, "error: definition invalid: branch on 're\\ngion\\u{1b}[2J\\u{9b}\\u{202e}' has no matching or "
           "default edge\n"},
  };
  // Every case exits 1 with nothing on stdout, so no report starts before the error.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto r = run(c.args, c.env);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.error);
  }
}

TEST_F(CliTest, RunInProductionTakesOnlySignedBundles) {
  const std::string seed = write("k.hex", std::string(test_support::kRfc8032Test1Seed));
  const std::string t = write("t.json", TemplateBuilder().step(1).json());
  const auto signed_bundle = run({"sign", t, "--key-file", seed, "--out", path("b.json")});
  ASSERT_EQ(signed_bundle.exit_status, 0) << signed_bundle.err;

  // A signed bundle with its own seed runs in production mode.
  const auto r = run({"run", path("b.json"), "--publisher-key", seed});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("\nmode: production (signed bundle)\n"), std::string::npos) << r.out;

  const auto other = run({"run", path("b.json"), "--publisher-key",
                          write("o.hex", std::string(test_support::kRfc8032Test2Seed))});
  EXPECT_EQ(other.exit_status, 1);
  // A different seed rejects the bundle at the signature check.
  EXPECT_EQ(other.err, "error: bundle rejected: bundle signature invalid or bundle tampered\n");

  const auto bad_seed = run({"run", path("b.json"), "--publisher-key", write("bad.hex", "xyz")});
  EXPECT_EQ(bad_seed.exit_status, 1);
  EXPECT_EQ(bad_seed.err, "error: key file must hold a 64-char hex seed\n");

  // Without --publisher-key the bundle is read as a plain template, and its bundle wrapper fails
  // the template parse.
  const auto plain = run({"run", path("b.json")});
  EXPECT_EQ(plain.exit_status, 1);
  EXPECT_TRUE(plain.err.starts_with("error: template parse: ")) << plain.err;
}

TEST_F(CliTest, RunUnderASignedRulesetFromTheTrustStore) {
  const std::map<std::string, std::string> env = {{"CORVANE_POLICY_PASSPHRASE", "pw"}};
  // The passphrase comes only from the environment map given to each policy command.
  const auto keygen = run({"--json", "policy", "keygen", "--out", path("k.json")}, env);
  ASSERT_EQ(keygen.exit_status, 0) << keygen.err;
  // The marker "\"public_key\":\"" is 14 characters, so adding 14 to its position lands on the
  // 64-character hex key.
  const std::string public_key = keygen.out.substr(keygen.out.find("\"public_key\":\"") + 14, 64);
  ASSERT_EQ(run({"policy", "trust-key", "--trust-store", path("trust.json"), "--add", public_key}).exit_status, 0);
  const auto signed_ruleset = run({"policy", "sign", "--in", example("rulesets/change-window.json"), "--signing-key",
                                   path("k.json"), "--out", path("r.json")}, env);
  ASSERT_EQ(signed_ruleset.exit_status, 0) << signed_ruleset.err;

  const std::string t = write("t.json", TemplateBuilder().step(1, policy_check("flow.start-high-risk")).json());
  const auto r = run({"run", t, "--ruleset", path("r.json"), "--trust-store", path("trust.json"),
                      "--fact", "change_window=open"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // The id and version come from the example ruleset, which shows that the signed file replaced
  // the compiled-in default.
  EXPECT_TRUE(r.out.starts_with("policy: ruleset 4d2f7c1e-8b3a-4e59-a6d0-2c9e71f0b8a4 v4 (")) << r.out;
  EXPECT_NE(r.out.find(" \u2014 source: local file " + path("r.json") + " (trust store " +
                       path("trust.json") + ")\n"),
            std::string::npos)
      << r.out;
  // The paths are shown escaped: a name cannot forge a line of the report.
  const std::string odd =
      write("r\nsource: forged.json", test_support::TempDir::read(path("r.json")));
  const auto escaped = run({"run", t, "--ruleset", odd, "--trust-store", path("trust.json"),
                            "--fact", "change_window=open"});
  EXPECT_EQ(escaped.exit_status, 0) << escaped.err;
  // The newline in the path shows as the two characters backslash and n, so the report keeps it on
  // one line.
  EXPECT_NE(escaped.out.find(" \u2014 source: local file " + path("r") +
                             "\\nsource: forged.json (trust store "),
            std::string::npos)
      << escaped.out;
  // No raw newline may come before "source: forged", which rules out a second, forged source line.
  EXPECT_EQ(escaped.out.find("\nsource: forged"), std::string::npos) << escaped.out;

  // A well-signed, trusted ruleset of another product is still refused.
  write("acme.json", R"({"ruleset_id": "7c3a9e1f-2b4d-4f6a-8c0e-1a2b3c4d5e6f", "product_id": "acme",
                        "version": 1, "rules": [{"rule_id": "r", "action": "acme:x.y", "effect": "allow"}]})");
  ASSERT_EQ(run({"policy", "sign", "--in", path("acme.json"), "--signing-key", path("k.json"), "--out",
                 path("acme.signed.json")}, env).exit_status, 0);
  // The signature and trust both pass here; the refusal comes only from the ruleset's product id.
  const auto foreign = run({"run", t, "--ruleset", path("acme.signed.json"), "--trust-store", path("trust.json")});
  EXPECT_EQ(foreign.exit_status, 1);
  EXPECT_EQ(foreign.err,
            "error: ruleset governs product acme, but this is Corvane \u2014 refusing to enforce "
            "another product's policy\n");

  // empty.json is never written, so the store holds zero keys and the ruleset cannot verify.
  const auto untrusted = run({"run", t, "--ruleset", path("r.json"), "--trust-store", path("empty.json")});
  EXPECT_EQ(untrusted.exit_status, 1);
  EXPECT_TRUE(untrusted.err.starts_with("error: signed ruleset " + path("r.json") +
                                        " did not verify against any of the 0 trusted key(s)"))
      << untrusted.err;
}

TEST_F(CliTest, RunShowsTemplateTextsWithoutLettingThemForgeLines) {
  const auto r = run({"run", write("t.json", TemplateBuilder().step(1, test_support::manual_task("ok\\n  forged")).json())});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // The task title must appear on the same report line as "[open]", with no line break passed
  // through.
  EXPECT_NE(r.out.find("[open] ok\\n  forged\n"), std::string::npos) << r.out;
}

// What the hash chain promises, checked from the printed JSON alone: every
// record's hash is BLAKE3 over the canonical JSON of its first eight members
// (policy_decision null when the record has none), and links to the one before.
TEST_F(CliTest, RunJsonChainRecomputesFromThePrintedInstance) {
  const auto r = run({"--json", "run", example("config-push.json"), "--fact", "change_window=open",
                      "--fact", "region=eu"});
  // The example flow with both facts produces exactly four transitions.
  ASSERT_EQ(r.exit_status, 0) << r.err;
  auto document = json::Document::parse(r.out);
  ASSERT_TRUE(document.has_value()) << document.error().message();
  const json::Value instance = json::Value::from_element(document->root());
  // Looks up a member by key and returns a pointer, or nullptr when the member is missing.
  const auto member = [](const json::Value& object, std::string_view key) -> const json::Value* {
    for (const auto& [k, v] : object.as_object().members()) {
      if (k == key) return &v;
    }
    return nullptr;
  };
  const json::Value* transitions = member(instance, "transitions");
  ASSERT_NE(transitions, nullptr);
  ASSERT_EQ(transitions->as_array().size(), 4u);
  // A default Value is null, which is what the first record's previous_hash must equal.
  json::Value previous;  // null before the first record
  for (const json::Value& record : transitions->as_array()) {
    json::Object input;
    // Seven members are copied in this order; policy_decision is added as the eighth, and the
    // record's own hash is left out of its input.
    for (const char* key : {"sequence", "instance_id", "from", "to", "reason", "at", "previous_hash"}) {
      ASSERT_NE(member(record, key), nullptr) << key;
      input.add(key, *member(record, key));
    }
    const json::Value* decision = member(record, "policy_decision");
    // A record without a decision hashes a null in that place.
    input.add("policy_decision", decision ? *decision : json::Value());
    const auto canonical = tessil_crypto::to_canonical_json(json::Value(input));
    ASSERT_TRUE(canonical.has_value());
    // The BLAKE3 of the canonical text must equal the printed hash, string for string.
    EXPECT_EQ(member(record, "hash")->as_string(), tessil_crypto::blake3_hash(*canonical).to_string());
    EXPECT_EQ(*member(record, "previous_hash"), previous);
    // Each record's hash becomes the expected previous_hash of the next record.
    previous = *member(record, "hash");
  }
  // The third record carries a decision, so the non-null branch is exercised at least once.
  EXPECT_NE(member(transitions->as_array()[2], "policy_decision"), nullptr);
}

// An instance file is a regular file: --save naming a device is refused
// before a lock file is made beside it (here that would be /dev/null.lock).
TEST_F(CliTest, RunRefusesToSaveToADeviceBeforeLocking) {
  const std::string one = write("one.json", TemplateBuilder().step(1).json());
  const auto r = run({"run", one, "--save", "/dev/null"});
  // The error_code overload of remove does not throw when the file is missing; it returns false
  // instead.
  std::error_code ignored;
  // Cleanup runs before the checks, so a lock file made by mistake is still removed if an EXPECT
  // fails.
  const bool lock_made = std::filesystem::remove("/dev/null.lock", ignored);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "error: /dev/null: not a regular file\n");
  EXPECT_FALSE(lock_made);
}

}  // namespace
