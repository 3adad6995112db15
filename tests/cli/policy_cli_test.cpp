// corvanectl policy keygen, trust-key, list-trust, sign, eval and test, end to
// end.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "json/document.hpp"
#include "json/value.hpp"
#include "tessil_crypto/hash.hpp"
#include "tessil_crypto/hex.hpp"
#include "tessil_crypto/keys.hpp"
#include "test_support/cli_fixture.hpp"

namespace {

using test_support::TempDir;

// The exact stderr line of every passphrase-less command that needs the sealed key.
const std::string kPassphraseRequired =
    "error: a passphrase is required (--passphrase or CORVANE_POLICY_PASSPHRASE) to seal/open "
    "the ruleset-signing key\n";
// One message for both a wrong passphrase and a damaged key file; the tests below cannot tell the
// two apart by it.
const std::string kUnlockFailed =
    "error: could not unlock the ruleset-signing key \u2014 wrong passphrase, or a "
    "corrupted/tampered key file\n";

// Structurally a ruleset, but a rule with effect "warn" makes policy sign refuse it, as the first
// case of SignFailuresWriteNothing expects.
const std::string kWarnRuleset = R"({
  "ruleset_id": "4d2f7c1e-8b3a-4e59-a6d0-2c9e71f0b8a4",
  "product_id": "corvane",
  "version": 1,
  "rules": [{"rule_id": "soft", "action": "corvane:flow.start", "effect": "warn"}]
})";

// On a parse failure it records a failed expectation and returns a default Value instead of
// stopping the test.
json::Value parse(const std::string& text) {
  auto document = json::Document::parse(text);
  EXPECT_TRUE(document.has_value()) << text;
  return document ? json::Value::from_element(document->root()) : json::Value();
}

// Linear scan over the object's members; the first member with the key wins. A missing key yields
// a reference to a static default Value, which stays valid for the whole run.
const json::Value& member(const json::Value& object, const std::string& key) {
  static const json::Value kMissing;
  for (const auto& [k, v] : object.as_object().members()) {
    if (k == key) return v;
  }
  return kMissing;
}

// Fixture for the policy subcommands; every run takes place in the test's own temp directory, so
// relative paths such as "k.json" land there.
class PolicyCliTest : public test_support::CliTest {
 protected:
  // Makes a sealed key under "pw" and returns its public key text.
  std::string keygen(const std::string& out = "k.json") {
    // With --json, keygen reports the public key as a JSON member, so this helper does not depend
    // on the human wording.
    const auto r = run({"--json", "--passphrase", "pw", "policy", "keygen", "--out", out});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return member(parse(r.out), "public_key").as_string();
  }
  // The example ruleset that several tests sign, evaluate and test.
  std::string ruleset() const { return example("rulesets/change-window.json"); }
};

TEST_F(PolicyCliTest, PassphraseIsRequiredBeforeAnythingIsTouched) {
  // No --passphrase and no environment variable.
  const auto keygen = run({"policy", "keygen", "--out", "k.json"});
  EXPECT_EQ(keygen.exit_status, 1);
  EXPECT_EQ(keygen.out, "");
  EXPECT_EQ(keygen.err, kPassphraseRequired);
  // The refusal comes before any file is written.
  EXPECT_FALSE(std::filesystem::exists(path("k.json")));

  // The input file does not exist, yet the passphrase error wins, so the passphrase is checked
  // before the ruleset is read.
  const auto sign =
      run({"policy", "sign", "--in", "missing.json", "--signing-key", "k.json", "--out", "s.json"});
  EXPECT_EQ(sign.err, kPassphraseRequired);
}

TEST_F(PolicyCliTest, KeygenWritesASealedSecretKeyFile) {
  // The environment variable alone is enough when no option is given.
  const auto r = run({"policy", "keygen", "--out", "k.json"}, {{"CORVANE_POLICY_PASSPHRASE", "pw"}});
  ASSERT_EQ(r.exit_status, 0) << r.err;

  struct stat info {};
  ASSERT_EQ(stat(path("k.json").c_str(), &info), 0);
  // Masking with 07777 also keeps the setuid, setgid and sticky bits, so the check demands exactly
  // owner read and write.
  EXPECT_EQ(info.st_mode & 07777, 0600);
  const std::string text = TempDir::read(path("k.json"));
  // The salt member comes first and the file ends without a newline; the expected text starts with
  // the pretty-printed layout.
  EXPECT_TRUE(text.starts_with("{\n  \"kdf_salt_hex\": \"")) << text;
  EXPECT_NE(text.back(), '\n');
  const json::Value file = parse(text);
  // 32 hex characters is a 16-byte salt.
  EXPECT_EQ(member(file, "kdf_salt_hex").as_string().size(), 32u);
  const json::Value& sealed = member(file, "sealed");
  EXPECT_EQ(member(sealed, "expires_at").type(), json::Type::Null);  // left out
  // The nonce and ciphertext are stored as arrays of numbers, one per byte, not as hex strings.
  EXPECT_EQ(member(sealed, "nonce").as_array().size(), 24u);
  EXPECT_EQ(member(sealed, "ciphertext").as_array().size(), 48u);  // 32-byte seed + tag

  // Three lines naming the public key and its fingerprint.
  const std::string prefix = "sealed ruleset-signing key written to k.json (0600)\n"
                             "public key (trust it with `policy trust-key --add ";
  ASSERT_TRUE(r.out.starts_with(prefix)) << r.out;
  // The public key follows the prefix as 64 hex characters, that is 32 bytes.
  const std::string public_key = r.out.substr(prefix.size(), 64);
  std::array<std::uint8_t, 32> bytes{};
  // Decoding doubles as a check that those 64 characters are hex.
  ASSERT_TRUE(tessil_crypto::decode_hex(public_key, bytes).has_value());
  // The fingerprint line is the hex of the BLAKE3 hash of the 32 raw key bytes, not of the hex
  // text.
  EXPECT_EQ(r.out, prefix + public_key + "`)\nfingerprint: " +
                       tessil_crypto::blake3_hash(bytes).to_hex() + "\n");
}

TEST_F(PolicyCliTest, TrustedKeysAreAddedOnceAndListed) {
  const std::string public_key = keygen();

  // Listing a store that does not exist is not an error; it reports that no key is trusted.
  const auto empty = run({"policy", "list-trust", "--trust-store", "trust.json"});
  EXPECT_EQ(empty.exit_status, 0);
  EXPECT_EQ(empty.out,
            "trust.json trusts no keys \u2014 every signed ruleset will be refused\n");
  EXPECT_EQ(run({"--json", "policy", "list-trust", "--trust-store", "trust.json"}).out, "[]\n");
  // Neither listing created the store.
  EXPECT_FALSE(std::filesystem::exists(path("trust.json")));

  // Adding the same key twice leaves it trusted once; both runs report a count of 1.
  for (int i = 0; i < 2; ++i) {
    const auto added =
        run({"policy", "trust-key", "--trust-store", "trust.json", "--add", public_key});
    EXPECT_EQ(added.exit_status, 0) << added.err;
    EXPECT_EQ(added.out, "trust.json now trusts 1 key(s) for ruleset signing\n");
  }
  // The store is written pretty-printed with two-space indents and no trailing newline.
  EXPECT_EQ(TempDir::read(path("trust.json")),
            "{\n  \"trusted_keys\": [\n    \"" + public_key + "\"\n  ]\n}");

  const auto listed = run({"policy", "list-trust", "--trust-store", "trust.json"});
  // The human listing ends with an empty line after the last key.
  EXPECT_EQ(listed.out, "trust.json trusts 1 key(s):\n  " + public_key + "\n\n");
  // --json is accepted after the subcommand as well as before it.
  EXPECT_EQ(run({"policy", "list-trust", "--trust-store", "trust.json", "--json"}).out,
            "[\"" + public_key + "\"]\n");
  EXPECT_EQ(run({"--json", "policy", "trust-key", "--trust-store", "trust.json", "--add",
                 public_key})
                .out,
            "{\"trusted_keys\":1}\n");
}

TEST_F(PolicyCliTest, TrustingAKeyAlreadyThereStillRewritesTheStoreInItsLayout) {
  const std::string public_key = keygen();
  // A store with an extra member and irregular spacing that already trusts the key.
  write("trust.json", R"({"comment": "ops team",   "trusted_keys": [")" + public_key + R"("]})");
  const auto r = run({"policy", "trust-key", "--trust-store", "trust.json", "--add", public_key});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "trust.json now trusts 1 key(s) for ruleset signing\n");
  // The extra member is gone and the layout is normalised, even though the key set did not change.
  EXPECT_EQ(TempDir::read(path("trust.json")),
            "{\n  \"trusted_keys\": [\n    \"" + public_key + "\"\n  ]\n}");
}

TEST_F(PolicyCliTest, ListTrustShowsControlCharactersOfEntriesEscaped) {
  // A store is a file anyone may have edited; its entries are shown as text.
  write("trust.json", R"({"trusted_keys": ["ab\ncd", "\u001b[2Jred", "nel\u0085", "del\u007f", "café \"q\" \\"]})");
  const auto human = run({"policy", "list-trust", "--trust-store", "trust.json"});
  EXPECT_EQ(human.exit_status, 0) << human.err;
  EXPECT_EQ(human.out,
            "trust.json trusts 5 key(s):\n"
            "  ab\\ncd\n"
            "  \\u{1b}[2Jred\n"
            "  nel\\u{85}\n"
            "  del\\u{7f}\n"
            "  caf\u00e9 \"q\" \\\n\n");

  // The JSON listing carries the entries unchanged, since JSON string escaping already keeps them
  // readable.
  const auto json = run({"--json", "policy", "list-trust", "--trust-store", "trust.json"});
  EXPECT_EQ(json.exit_status, 0) << json.err;
  const json::Value entries = parse(json.out);
  ASSERT_EQ(entries.type(), json::Type::Array) << json.out;
  std::vector<std::string> texts;
  for (const json::Value& entry : entries.as_array()) texts.push_back(entry.as_string());
  EXPECT_EQ(texts, (std::vector<std::string>{"ab\ncd", "\x1b[2Jred", "nel\u0085", "del\x7f",
                                              "caf\u00e9 \"q\" \\"}));
}

TEST_F(PolicyCliTest, TrustKeyRefusesWhatIsNoKey) {
  const auto r = run({"policy", "trust-key", "--trust-store", "trust.json", "--add", "abc"});
  EXPECT_EQ(r.exit_status, 1);
  // The length, 3 here, is reported for a value that is not 64 characters long.
  EXPECT_EQ(r.err, "error: expected a 64-character hex Ed25519 public key, got 3 characters\n");
  EXPECT_FALSE(std::filesystem::exists(path("trust.json")));

  // "[" is not a store; the error names the store's path before the parser's reason.
  const auto broken = run({"policy", "list-trust", "--trust-store", write("bad.json", "[")});
  EXPECT_EQ(broken.exit_status, 1);
  EXPECT_TRUE(broken.err.starts_with("error: trust store " + path("bad.json") + ": "))
      << broken.err;
}

// A key is checked before the store's lock is taken: a refused one leaves
// nothing behind, neither the store nor its lock file. Points of the curve
// outside the prime-order group are refused too: no signer has such a key.
TEST_F(PolicyCliTest, RefusedKeysLeaveNothingBehind) {
  // The shared message for keys that are curve points but lie outside the prime-order group.
  const std::string not_a_signer =
      "Ed25519 public key refused \u2014 not a point of the prime-order group, which every "
      "signer's key is";
  const struct {
    const char* label;
    std::string key;
    std::string error;
  } cases[] = {
      {"not hex", "zz", "expected a 64-character hex Ed25519 public key, got 2 characters"},
      {"not a curve point", "02" + std::string(62, '0'),
       "validation failed: invalid ed25519 public key: signature error: Cannot decompress Edwards "
       "point"},
      {"identity", "0100000000000000000000000000000000000000000000000000000000000000",
       not_a_signer},
      {"order 2", "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", not_a_signer},
      {"order 4", "0000000000000000000000000000000000000000000000000000000000000080", not_a_signer},
      {"order 8", "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a", not_a_signer},
      {"order 8, the other sign",
       "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc85", not_a_signer},
      // RFC 8032 test 1's key plus the point of order 2.
      {"mixed order", "16a567fe7d4ef5482ab4012c369bf8c5f11e8d0c2559dcda50fde59708f8aee5",
       not_a_signer},
  };
  // Each refused key must leave the temp directory empty: no store and no lock file, so the key
  // check runs before the lock is taken.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto r = run({"policy", "trust-key", "--trust-store", "trust.json", "--add", c.key});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "error: " + c.error + "\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
  }

  // RFC 8032 test 1's key.
  const auto trusted = run({"policy", "trust-key", "--trust-store", "trust.json", "--add",
                            "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"});
  EXPECT_EQ(trusted.exit_status, 0) << trusted.err;
  EXPECT_EQ(trusted.out, "trust.json now trusts 1 key(s) for ruleset signing\n");
}

// A link planted where the store's lock file belongs is not followed: the
// file it names is not created, and nothing is trusted.
TEST_F(PolicyCliTest, TrustKeyDoesNotFollowALinkInPlaceOfTheLockFile) {
  // A second temp dir, so the link's target lies outside the directory under test.
  const TempDir elsewhere;
  const std::string victim = elsewhere.file("victim");
  // The lock file's name is taken by a link that points at a file which does not exist.
  std::filesystem::create_symlink(victim, path("trust.json.lock"));
  // keygen() runs first, as an argument, which writes k.json; the trust-key run then meets the
  // planted link.
  const auto r = run({"policy", "trust-key", "--trust-store", "trust.json", "--add", keygen()});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "");
  // The message is the system text for ELOOP, the error an open that will not follow a final link
  // reports.
  EXPECT_EQ(r.err, "error: trust.json.lock: Too many levels of symbolic links\n");
  // The link's target was not created, so the link was not followed.
  EXPECT_FALSE(std::filesystem::exists(victim));
  EXPECT_FALSE(std::filesystem::exists(path("trust.json")));
}

TEST_F(PolicyCliTest, SignProducesASignedRuleset) {
  const std::string public_key = keygen();
  // Human output names the signer's public key, which must match the key that keygen made.
  const auto human = run({"--passphrase", "pw", "policy", "sign", "--in", ruleset(),
                          "--signing-key", "k.json", "--out", "a.json"});
  ASSERT_EQ(human.exit_status, 0) << human.err;
  EXPECT_EQ(human.out, "signed ruleset written to a.json (signer: " + public_key + ")\n");

  // Options may follow the subcommand in any order; --json output gives only the flag and the
  // output path.
  const auto json = run({"policy", "sign", "--in", ruleset(), "--signing-key", "k.json", "--out",
                         "b.json", "--json", "--passphrase", "pw"});
  EXPECT_EQ(json.out, "{\"signed\":true,\"out\":\"b.json\"}\n");

  const json::Value a = parse(TempDir::read(path("a.json")));
  const json::Value b = parse(TempDir::read(path("b.json")));
  // Two signatures of one ruleset under one key differ in envelope_id and key_id but carry the
  // same payload.
  EXPECT_NE(member(a, "envelope_id"), member(b, "envelope_id"));
  EXPECT_NE(member(a, "key_id"), member(b, "key_id"));
  EXPECT_EQ(member(a, "payload"), member(b, "payload"));
  // The associated data binds the envelope to the product and to the ruleset-signing purpose.
  EXPECT_EQ(member(a, "associated_data"),
            json::Value(json::Array{"product:corvane", "purpose:policy-ruleset"}));
  EXPECT_EQ(member(a, "expires_at").type(), json::Type::Null);
}

TEST_F(PolicyCliTest, SignFailuresWriteNothing) {
  keygen();
  const std::string warn = write("warn.json", kWarnRuleset);
  // Sparse: one byte over the documented maximum, and nothing on disk.
  const std::string huge = write("huge.json", "");
  std::filesystem::resize_file(huge, 1024 * 1024 * 1024 + 1);
  const std::string large_key = write("large-key.json", "");
  // 4 MiB plus one byte, just past the key file's limit.
  std::filesystem::resize_file(large_key, 4 * 1024 * 1024 + 1);
  const struct {
    const char* label;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string error;
  } cases[] = {
      {"structurally invalid even without a key file",
       {"--passphrase", "pw", "policy", "sign", "--in", warn, "--signing-key", "missing.json",
        "--out", "s.json"},
       {},
       "error: ruleset is structurally invalid, refusing to sign: rule \"soft\" declares effect "
       "Warn"},
      {"wrong passphrase",
       {"--passphrase", "wrong", "policy", "sign", "--in", ruleset(), "--signing-key", "k.json",
        "--out", "s.json"},
       {},
       kUnlockFailed},
      {"option wins over the environment",
       {"--passphrase", "wrong", "policy", "sign", "--in", ruleset(), "--signing-key", "k.json",
        "--out", "s.json"},
       {{"CORVANE_POLICY_PASSPHRASE", "pw"}},
       kUnlockFailed},
      {"empty passphrase is a passphrase",
       {"--passphrase", "", "policy", "sign", "--in", ruleset(), "--signing-key", "k.json", "--out",
        "s.json"},
       {},
       kUnlockFailed},
      {"missing ruleset",
       {"--passphrase", "pw", "policy", "sign", "--in", "none.json", "--signing-key", "k.json",
        "--out", "s.json"},
       {},
       "error: none.json: No such file or directory\n"},
      {"ruleset that is no ruleset",
       {"--passphrase", "pw", "policy", "sign", "--in", write("r.json", "{}"), "--signing-key",
        "k.json", "--out", "s.json"},
       {},
       "error: ruleset parse: missing field `ruleset_id` at line 1 column 1\n"},
      {"ruleset over its limit",
       {"--passphrase", "pw", "policy", "sign", "--in", huge, "--signing-key", "k.json", "--out",
        "s.json"},
       {},
       "error: " + huge + ": file too large (limit 1 GiB)\n"},
      {"endless key file",
       {"--passphrase", "pw", "policy", "sign", "--in", ruleset(), "--signing-key", "/dev/zero",
        "--out", "s.json"},
       {},
       "error: /dev/zero: not a regular file\n"},
      {"key file over its limit",
       {"--passphrase", "pw", "policy", "sign", "--in", ruleset(), "--signing-key", large_key,
        "--out", "s.json"},
       {},
       "error: " + large_key + ": file too large (limit 4 MiB)\n"},
      {"key file that is no key",
       {"--passphrase", "pw", "policy", "sign", "--in", ruleset(), "--signing-key",
        write("nokey.json", "{}"), "--out", "s.json"},
       {},
       "error: signing key " + path("nokey.json") +
           ": missing field `kdf_salt_hex` at line 1 column 1\n"},
  };
  // starts_with lets the structural case ignore the detail after its prefix; in every case s.json
  // must not appear.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto r = run(c.args, c.env);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with(c.error)) << r.err;
    EXPECT_FALSE(std::filesystem::exists(path("s.json")));
  }
}

// Signing over the only copy of the sealed key would lose it: an output that
// is an input is refused, whatever name leads to it.
TEST_F(PolicyCliTest, SignRefusesAnOutputThatIsAnInput) {
  keygen();
  // Kept to prove that no case overwrites the sealed key.
  const std::string sealed_key = TempDir::read(path("k.json"));
  // A copy of the example, so the ruleset-as-output case cannot touch the shipped file.
  const std::string input = write("r.json", TempDir::read(ruleset()));
  // A relative link target, which resolves inside the temp dir.
  std::filesystem::create_symlink("k.json", path("key-link.json"));
  const struct {
    const char* label;
    std::string out;
    std::string input;
  } cases[] = {
      {"the signing key", "k.json", "k.json"},
      {"a link to the signing key", "key-link.json", "k.json"},
      {"the ruleset", input, input},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto r = run({"--passphrase", "pw", "policy", "sign", "--in", input, "--signing-key",
                        "k.json", "--out", c.out});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "error: " + c.out + ": is the same file as input " + c.input + "\n");
    EXPECT_EQ(TempDir::read(path("k.json")), sealed_key);
    // The link must still be a link: writing through it or replacing it would both count as
    // failures.
    EXPECT_TRUE(std::filesystem::is_symlink(path("key-link.json")));
  }
  // The copied ruleset input is left untouched too.
  EXPECT_EQ(TempDir::read(input), TempDir::read(ruleset()));
}

TEST_F(PolicyCliTest, TrustStoreReadsAreBounded) {
  // Sparse: one byte over the limit, and nothing on disk.
  const std::string store = write("trust.json", "");
  // Sparse, one byte past the store's 4 MiB limit.
  std::filesystem::resize_file(store, 4 * 1024 * 1024 + 1);
  const std::string key = keygen();
  const struct {
    const char* label;
    std::vector<std::string> args;
    std::string path;
  } cases[] = {
      {"store over its limit listed", {"policy", "list-trust", "--trust-store", store}, store},
      {"store over its limit added to",
       {"policy", "trust-key", "--trust-store", store, "--add", key},
       store},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto r = run(c.args);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "error: " + c.path + ": file too large (limit 4 MiB)\n");
  }
  // The failed add did not rewrite or truncate the store.
  EXPECT_EQ(std::filesystem::file_size(store), 4u * 1024 * 1024 + 1);
}

// Each trust-key reads, adds and writes back under the store's lock, so
// writers started together all see each other's keys.
TEST_F(PolicyCliTest, ConcurrentTrustKeysLoseNoKey) {
  constexpr int kWriters = 20;
  std::vector<std::string> keys;
  for (int i = 0; i < kWriters; ++i) {
    // Fresh keys generated in process, so the writers do not run keygen as separate processes.
    keys.push_back(tessil_crypto::to_hex(
        tessil_crypto::SigningKey::generate().value().verifying_key().bytes()));
  }
  // Sized up front, so each thread writes only its own slot and no lock is needed; the slots are
  // read only after every join.
  std::vector<test_support::RunResult> results(kWriters);
  std::vector<std::thread> writers;
  for (int i = 0; i < kWriters; ++i) {
    // Each thread starts its own trust-key process on the same store at about the same time.
    writers.emplace_back([&, i] {
      results[i] = run({"policy", "trust-key", "--trust-store", "trust.json", "--add", keys[i]});
    });
  }
  for (std::thread& writer : writers) writer.join();
  // Every writer must succeed; waiting on the lock must not turn into a failure.
  for (const auto& result : results) EXPECT_EQ(result.exit_status, 0) << result.err;

  const auto listed = run({"--json", "policy", "list-trust", "--trust-store", "trust.json"});
  ASSERT_EQ(listed.exit_status, 0) << listed.err;
  const json::Value listed_keys = parse(listed.out);
  std::vector<std::string> trusted;
  for (const json::Value& entry : listed_keys.as_array()) {
    trusted.push_back(entry.as_string());
  }
  // The store's order follows the order in which writers got the lock, so both lists are sorted
  // before comparing.
  std::sort(trusted.begin(), trusted.end());
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(trusted, keys);
}

// Root, who may give files away, is the one whose replaced store would
// change hands.
TEST_F(PolicyCliTest, TrustKeyKeepsTheStoresOwnerAndGroup) {
  // Only root can chown a file to another user, so other users skip the test.
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another owner";
  const std::string store = path("trust.json");
  // Separate key file names, so the two keys differ.
  const std::string first = keygen("first.json");
  ASSERT_EQ(run({"policy", "trust-key", "--trust-store", store, "--add", first}).exit_status, 0);
  // Gives the store an owner and group other than root's, plus a mode other than the default.
  ASSERT_EQ(::chown(store.c_str(), 1234, 1234), 0);
  ASSERT_EQ(::chmod(store.c_str(), 0640), 0);

  // Adding a second key rewrites the store; the owner, group and mode must survive the rewrite.
  const auto added =
      run({"policy", "trust-key", "--trust-store", store, "--add", keygen("second.json")});
  ASSERT_EQ(added.exit_status, 0) << added.err;
  struct stat info {};
  ASSERT_EQ(::stat(store.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 1234u);
  EXPECT_EQ(info.st_gid, 1234u);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(added.out, store + " now trusts 2 key(s) for ruleset signing\n");
}

TEST_F(PolicyCliTest, EnvironmentPassphraseIsUsedWhenNoOptionIsGiven) {
  keygen();
  // No --passphrase here, so only the environment variable can unlock k.json.
  const auto r = run({"policy", "sign", "--in", ruleset(), "--signing-key", "k.json", "--out",
                      "s.json"},
                     {{"CORVANE_POLICY_PASSPHRASE", "pw"}});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(path("s.json")));
}

TEST_F(PolicyCliTest, OutputIntoADirectoryNamesThePath) {
  keygen();
  // An existing directory where the output file should go.
  std::filesystem::create_directory(path("dir"));
  const struct {
    const char* label;
    std::vector<std::string> args;
  } cases[] = {
      {"keygen", {"--passphrase", "pw", "policy", "keygen", "--out", "dir"}},
      {"sign", {"--passphrase", "pw", "policy", "sign", "--in", ruleset(), "--signing-key",
                "k.json", "--out", "dir"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto r = run(c.args);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    // Both keygen and sign report the path with the system's EISDIR text and write nothing into
    // the directory.
    EXPECT_EQ(r.err, "error: dir: Is a directory\n");
    EXPECT_TRUE(std::filesystem::is_empty(path("dir")));
  }
}

TEST_F(PolicyCliTest, SignJsonResultShowsAPathThatIsNotUtf8AsValidText) {
  keygen();
  // "\xc3" is a lone UTF-8 lead byte, so the output name is not valid UTF-8.
  const auto r = run({"--json", "--passphrase", "pw", "policy", "sign", "--in", ruleset(),
                      "--signing-key", "k.json", "--out", "s\xc3.json"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  // The JSON result replaces the bad byte with U+FFFD, so the document stays parseable.
  EXPECT_EQ(r.out, "{\"signed\":true,\"out\":\"s\uFFFD.json\"}\n");
  EXPECT_TRUE(json::Document::parse(r.out).has_value());
  // The file itself is created under the raw byte name; only the report is altered.
  EXPECT_TRUE(std::filesystem::exists(path("s\xc3.json")));
}

// One PolicyTest record for the engine's input on `action` with `facts_json`.
std::string policy_case(const std::string& name, const std::string& action,
                        const std::string& facts_json, const std::string& expected,
                        const std::string& rule) {
  // The nil id fills every id of the input; the test only needs ids that parse.
  const std::string nil = "\"00000000-0000-0000-0000-000000000000\"";
  // The action appears twice, once in the input and once at the top level of the record, both with
  // the same prefix added. An empty rule leaves out expect_rule, so such a case checks only the
  // decision.
  return R"({"name": ")" + name + R"(", "input": {"tenant_id": )" + nil + R"(, "workspace_id": )" +
         nil +
         R"(, "product_id": "corvane", "resource_type": "workflow_instance", "resource_id": )" +
         nil + R"(, "actor_type": "system", "actor_id": "corvane-engine", "action": "corvane:)" +
         action + R"(", "facts": )" + facts_json +
         R"(, "context": {}, "requested_at": "2026-05-01T10:00:00Z", "schema_version": 1},)" +
         R"( "action": "corvane:)" + action + R"(", "expected_decision": ")" + expected + "\"" +
         (rule.empty() ? "" : R"(, "expect_rule": ")" + rule + "\"") + "}";
}

// policy eval and test: what a ruleset decides, plain or signed.
class PolicyEvalCliTest : public PolicyCliTest {
 protected:
  // The example's own case file, which pairs with ruleset().
  static std::string cases() { return example("rulesets/change-window.cases.json"); }

  // Signs the example ruleset into s.json under a key trusted by trust.json.
  void sign_example() {
    // Trusts the new key in trust.json before signing, so verification against that store can
    // succeed.
    const std::string key = keygen();
    ASSERT_EQ(run({"policy", "trust-key", "--trust-store", "trust.json", "--add", key}).exit_status,
              0);
    const auto sign = run({"--passphrase", "pw", "policy", "sign", "--in", ruleset(),
                           "--signing-key", "k.json", "--out", "s.json"});
    // ASSERT in a void helper only returns from the helper, so a failure here does not stop the
    // calling test.
    ASSERT_EQ(sign.exit_status, 0) << sign.err;
  }
};

TEST_F(PolicyEvalCliTest, EvalShowsTheDecisionARunsPolicyCheckWouldGet) {
  const struct {
    std::vector<std::string> facts;
    const char* action;
    const char* decision;
    // When it is null, the output must read "matched rules: none".
    const char* rule;  // null: no rule matched
  } cases[] = {
      {{"change_window=open"},
       "flow.start-high-risk",
       "allow",
       "high-risk-start-inside-change-window"},
      {{"change_window=emergency"},
       "flow.start-high-risk",
       "require_approval",
       "high-risk-start-in-emergency"},
      {{}, "flow.start-high-risk", "deny", "high-risk-start-outside-change-window"},
      {{"region=us", "region=mars"}, "update.rollout", "deny", "rollout-elsewhere"},
      {{"region=mars", "region=us"},
       "update.rollout",
       "require_approval",
       "rollout-to-known-region"},
      {{}, "flow.unheard-of", "not_applicable", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    std::vector<std::string> args = {"policy", "eval", ruleset(), "--action", c.action};
    for (const std::string& fact : c.facts) {
      args.push_back("--fact");
      args.push_back(fact);
    }
    const auto r = run(args);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.starts_with("decision: " + std::string(c.decision) + "\nseverity: "))
        << r.out;
    // A matched rule id is followed by " (" and the rest of its entry; no match prints "none" and
    // ends the line.
    EXPECT_NE(r.out.find(c.rule ? "\nmatched rules: " + std::string(c.rule) + " ("
                                : std::string("\nmatched rules: none\n")),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\nexplanation: "), std::string::npos) << r.out;
    // The input hash is printed with its algorithm prefix.
    EXPECT_NE(r.out.find("\ninput hash: blake3:"), std::string::npos) << r.out;
  }
}

// The help promises the nil template id and template version 1: a rule on
// either sees them, and a rule on another version does not match.
TEST_F(PolicyEvalCliTest, EvalGivesTheTemplateVersionOneAndTheNilTemplateId) {
  // The version-two rule comes first and denies, so "allow" proves that it did not match.
  // version-one matches only version 1 together with the nil template id.
  write("versions.json", R"({"ruleset_id": "4d2f7c1e-8b3a-4e59-a6d0-2c9e71f0b8a4",
    "product_id": "corvane", "version": 1, "rules": [
    {"rule_id": "version-two", "action": "corvane:update.rollout", "effect": "deny",
     "context": {"template_version": {"op": "equals", "value": "2"}}},
    {"rule_id": "version-one", "action": "corvane:update.rollout", "effect": "allow",
     "context": {"template_version": {"op": "equals", "value": "1"},
                 "template_id": {"op": "equals", "value": "00000000-0000-0000-0000-000000000000"}}}]})");
  const auto r = run({"policy", "eval", "versions.json", "--action", "update.rollout"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("decision: allow\n")) << r.out;
  EXPECT_NE(r.out.find("\nmatched rules: version-one\n"), std::string::npos) << r.out;
}

// A case's texts are compared as a run compares them, composed: a fact spelled
// with a combining mark matches the rule that names it precomposed.
TEST_F(PolicyEvalCliTest, TestComposesTheTextsOfItsCases) {
  write("sites.json", R"({"ruleset_id": "4d2f7c1e-8b3a-4e59-a6d0-2c9e71f0b8a4",
    "product_id": "corvane", "version": 1, "rules": [
    {"rule_id": "zurich", "action": "corvane:update.rollout", "effect": "allow",
     "facts": {"site": {"op": "equals", "value": "Z\u00fcrich"}}}]})");
  // The case spells the site with a plain u followed by the UTF-8 bytes of the combining
  // diaeresis.
  write("cases.json", "[" +
                          policy_case("decomposed site", "update.rollout",
                                      "{\"site\": \"Zu\xcc\x88rich\"}", "allow", "zurich") +
                          "]");
  const auto r = run({"policy", "test", "sites.json", "cases.json"});
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  // The case passes only if both texts are composed before they are compared.
  EXPECT_EQ(r.out, "pass decomposed site\n1 passed, 0 failed, 1 case(s)\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(PolicyEvalCliTest, EvalJsonIsTheDecisionRecord) {
  // In eu the decision is require_approval, by a single matched rule.
  const auto r = run(
      {"--json", "policy", "eval", ruleset(), "--action", "update.rollout", "--fact", "region=eu"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const json::Value decision = parse(r.out);
  EXPECT_EQ(member(decision, "decision").as_string(), "require_approval");
  // The ruleset_id appears as policy_id in the decision record.
  EXPECT_EQ(member(decision, "policy_id").as_string(), "4d2f7c1e-8b3a-4e59-a6d0-2c9e71f0b8a4");
  const auto& rules = member(decision, "matched_rules").as_array();
  ASSERT_EQ(rules.size(), 1U);
  EXPECT_EQ(member(rules[0], "rule_id").as_string(), "rollout-to-known-region");
  EXPECT_TRUE(member(decision, "input_hash").as_string().starts_with("blake3:")) << r.out;
}

TEST_F(PolicyEvalCliTest, EvalAndTestRefuseWithOneLine) {
  write("bad-cases.json", R"({"name": "not a list"})");
  write("no-cases.json", "[]");
  // Two rules share the id "twice", which makes the ruleset structurally invalid.
  write("invalid-ruleset.json", R"({"ruleset_id": "4d2f7c1e-8b3a-4e59-a6d0-2c9e71f0b8a4",
    "product_id": "corvane", "version": 1, "rules": [
    {"rule_id": "twice", "action": "corvane:notify.ops", "effect": "allow"},
    {"rule_id": "twice", "action": "corvane:notify.ops", "effect": "deny"}]})");
  const struct {
    const char* label;
    std::vector<std::string> args;
    std::string err_prefix;
  } cases[] = {
      {"action no policy action id",
       {"policy", "eval", ruleset(), "--action", "Update Rollout!"},
       "error: not a valid policy action: Update Rollout!: "},
      {"fact without value",
       {"policy", "eval", ruleset(), "--action", "notify.ops", "--fact", "x"},
       "error: --fact expects key=value, got x\n"},
      {"plain ruleset as signed",
       {"policy", "eval", ruleset(), "--action", "notify.ops", "--trust-store", "trust.json"},
       "error: " + ruleset() + ": "},
      {"invalid plain ruleset",
       {"policy", "eval", "invalid-ruleset.json", "--action", "notify.ops"},
       "error: ruleset is structurally invalid: "},
      {"cases not a list",
       {"policy", "test", ruleset(), "bad-cases.json"},
       "error: bad-cases.json: not a list of policy test cases: "},
      {"cases missing", {"policy", "test", ruleset(), "missing.json"}, "error: missing.json: "},
      // An empty list tests nothing, so it cannot vouch for the ruleset.
      {"no cases",
       {"policy", "test", ruleset(), "no-cases.json"},
       "error: no-cases.json: no policy test cases \u2014 nothing was tested\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto r = run(c.args);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with(c.err_prefix)) << r.err;
    // The only newline is the last character, so every refusal is one line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
}

TEST_F(PolicyEvalCliTest, TheExampleCasesPass) {
  const auto r = run({"policy", "test", ruleset(), cases()});
  // On failure both streams are printed, since the per-case lines go to stdout.
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  // Cases are reported in file order, one pass or FAIL line each, then a totals line.
  EXPECT_TRUE(r.out.starts_with("pass a high-risk flow starts inside an open window\n")) << r.out;
  EXPECT_TRUE(r.out.ends_with("\n6 passed, 0 failed, 6 case(s)\n")) << r.out;
  EXPECT_EQ(r.out.find("FAIL"), std::string::npos) << r.out;
}

TEST_F(PolicyEvalCliTest, AFailingCaseNamesExpectedAndGot) {
  // Case one passes; case two expects allow where the ruleset denies; case three gets the expected
  // decision from another rule.
  write("cases.json",
        "[" +
            policy_case("rollout to eu", "update.rollout", R"({"region": "eu"})",
                        "require_approval", "rollout-to-known-region") +
            ", " +
            policy_case("rollout to mars", "update.rollout", R"({"region": "mars"})", "allow", "") +
            ", " +
            policy_case("rollout to us by the wrong rule", "update.rollout", R"({"region": "us"})",
                        "require_approval", "rollout-elsewhere") +
            "]");
  const auto r = run({"policy", "test", ruleset(), "cases.json"});
  EXPECT_EQ(r.exit_status, 1);
  // stderr gives only the count of failed cases; the details go to stdout.
  EXPECT_EQ(r.err, "error: 2 of 3 policy test case(s) failed\n");
  EXPECT_TRUE(r.out.starts_with(
      "pass rollout to eu\n"
      "FAIL rollout to mars: expected allow, got deny (rule rollout-elsewhere) \u2014 "))
      << r.out;
  // A case that names a rule fails when a different rule decides, even if the decision matches.
  EXPECT_NE(r.out.find("\nFAIL rollout to us by the wrong rule: expected require_approval (rule "
                       "rollout-elsewhere), got require_approval (rule rollout-to-known-region) "
                       "\u2014 "),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(r.out.ends_with("\n1 passed, 2 failed, 3 case(s)\n")) << r.out;

  const auto j = run({"--json", "policy", "test", ruleset(), "cases.json"});
  EXPECT_EQ(j.exit_status, 1);
  // --json changes stdout only; the stderr line is the same.
  EXPECT_EQ(j.err, r.err);
  const json::Value result = parse(j.out);
  EXPECT_EQ(member(result, "passed").as_unsigned(), 1U);
  EXPECT_EQ(member(result, "failed").as_unsigned(), 2U);
  const auto& listed = member(result, "cases").as_array();
  ASSERT_EQ(listed.size(), 3U);
  // listed[1] is the mars case, whose expected and actual decisions both appear in the record.
  EXPECT_EQ(member(listed[1], "expected_decision").as_string(), "allow");
  EXPECT_EQ(member(member(listed[1], "decision"), "decision").as_string(), "deny");
}

TEST_F(PolicyEvalCliTest, ASignedRulesetIsVerifiedAgainstTheTrustStore) {
  sign_example();
  // eval and test both verify s.json against trust.json before using its rules.
  const auto eval =
      run({"policy", "eval", "s.json", "--trust-store", "trust.json", "--action", "notify.ops"});
  EXPECT_EQ(eval.exit_status, 0) << eval.err;
  EXPECT_TRUE(eval.out.starts_with("decision: allow\n")) << eval.out;
  const auto test = run({"policy", "test", "s.json", cases(), "--trust-store", "trust.json"});
  EXPECT_EQ(test.exit_status, 0) << test.out << test.err;

  // An empty file as the store, which does not list the signer's key.
  write("other-trust.json", "");
  const auto untrusted =
      run({"policy", "test", "s.json", cases(), "--trust-store", "other-trust.json"});
  // Verification fails before any case runs, so nothing is printed to stdout.
  EXPECT_EQ(untrusted.exit_status, 1);
  EXPECT_EQ(untrusted.out, "");
  EXPECT_TRUE(untrusted.err.starts_with("error: ")) << untrusted.err;
}

}  // namespace
