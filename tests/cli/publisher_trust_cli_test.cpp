// Bundles verified and run on public keys alone: public-key, keygen
// --public-out, verify --trust-store and run --publisher-trust-store.

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support/cli_fixture.hpp"
#include "test_support/template_builder.hpp"
#include "test_support/test_keys.hpp"

namespace {

using test_support::TemplateBuilder;

// Drives the command-line tool through the CliTest fixture to check that publishers can be trusted
// by public key alone: the public half of a seed is printed, written beside a fresh seed by
// keygen, added to a JSON trust store, and then used to verify or run a signed bundle. Each test
// writes its inputs into the fixture's directory with write(), signs a bundle first where it needs
// one, runs the tool, and compares exit status, stdout and stderr exactly. The RFC 8032 test seeds
// and their published public halves give fixed keys, so expected texts can be spelled out in full.
// Fingerprints are computed through the test-support signing key, and store_of rebuilds the exact
// trust-store text the tool writes, so stores can be compared byte for byte.
const std::string kSeed(test_support::kRfc8032Test1Seed);
// A second publisher whose bundles and keys must never match those of kSeed.
const std::string kOtherSeed(test_support::kRfc8032Test2Seed);
// The public halves RFC 8032 gives for its tests 1 and 2, derived there, not
// by this program.
const std::string kPublic = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
// This is kOtherSeed's public half; putting it in a store trusts a different publisher than the
// one that signs the default bundle.
const std::string kOtherPublic = "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c";

// Goes through the test-support signing key, so the expected fingerprint uses the same hex form
// that the library's fingerprint produces.
std::string fingerprint(const std::string& seed) {
  return test_support::signing_key(seed).verifying_key().fingerprint().to_hex();
}

// Rebuilds the tool's trust-store layout: each key sits on its own line indented four spaces, with
// a comma after every key but the last, and the closing bracket sits on its own line indented two
// spaces; with no keys the brackets stay together as "[]".
std::string store_of(const std::vector<std::string>& keys) {
  std::string text = "{\n  \"trusted_keys\": [";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // The first key gets no leading comma; each later key is preceded by one, which keeps the list
    // valid JSON.
    text += (i == 0 ? "\n    \"" : ",\n    \"") + keys[i] + "\"";
  }
  // The empty case closes the bracket on the same line, as the tool writes an empty store.
  return text + (keys.empty() ? "]\n}" : "\n  ]\n}");
}

// Extends CliTest with a helper that signs a fixed one-step template named "Test flow", so tests
// start from a real bundle.
class PublisherTrustCliTest : public test_support::CliTest {
 protected:
  // A bundle of "Test flow" v7 signed with `seed`.
  std::string signed_bundle(const std::string& seed = kSeed, const std::string& name = "b.json") {
    // Rewrites t.json and seed.hex on every call, so a later call with another seed replaces both
    // files; only the bundle name differs between calls.
    const auto r = run({"sign", write("t.json", TemplateBuilder().name("Test flow").step(1).json()),
                        "--key-file", write("seed.hex", seed), "--out", path(name)});
    // EXPECT is used rather than ASSERT because gtest's fatal assertions need a void function; a
    // failed sign is reported here and the path is still returned.
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return path(name);
  }
};

// Checks both the human and the --json form, and that neither form ever echoes the seed hex.
TEST_F(PublisherTrustCliTest, PublicKeyPrintsThePublicHalfAndNeverTheSeed) {
  // The trailing newline checks that the seed reader accepts a file ending in a line break.
  const std::string seed_file = write("seed.hex", kSeed + "\n");
  const auto human = run({"public-key", seed_file});
  ASSERT_EQ(human.exit_status, 0) << human.err;
  EXPECT_EQ(human.out, "public key: " + kPublic + "\npublic fingerprint: " + fingerprint(kSeed) + "\n");
  const auto json = run({"--json", "public-key", seed_file});
  ASSERT_EQ(json.exit_status, 0) << json.err;
  EXPECT_EQ(json.out, R"({"public_key":")" + kPublic + R"(","fingerprint":")" + fingerprint(kSeed) +
                          "\"}\n");
  // Both outputs are scanned for the seed text itself, not just compared with the expected
  // strings.
  for (const auto* r : {&human, &json}) EXPECT_EQ(r->out.find(kSeed), std::string::npos);

  // "xyz" is not 64 hex characters; this plain message has no public-key hint, unlike the one the
  // public-file test expects.
  const auto malformed = run({"public-key", write("bad.hex", "xyz")});
  EXPECT_EQ(malformed.exit_status, 1);
  EXPECT_EQ(malformed.err, "error: key file must hold a 64-char hex seed\n");
}

TEST_F(PublisherTrustCliTest, KeygenWritesThePublicKeyWhenAsked) {
  const auto r = run({"keygen", "k.hex", "--public-out", "k.pub"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  // keygen's own output is as without the option.
  EXPECT_TRUE(r.out.starts_with("seed written to k.hex (0600)\npublic fingerprint: ")) << r.out;
  const auto shown = run({"public-key", "k.hex"});
  // The human output begins "public key: ", which is 12 characters, so substr(12, 64) takes
  // exactly the hex key; the fingerprint is the word after the last space, and taking 64
  // characters stops before the trailing newline.
  const std::string public_key = shown.out.substr(12, 64);
  const std::string fingerprint_shown = shown.out.substr(shown.out.rfind(' ') + 1, 64);
  // The public file holds a heading line carrying the fingerprint, then the key on a line of its
  // own.
  EXPECT_EQ(test_support::TempDir::read(path("k.pub")),
            "corvanectl public key, fingerprint " + fingerprint_shown + "\n" + public_key + "\n");
  struct stat info {};
  ASSERT_EQ(stat(path("k.pub").c_str(), &info), 0);
  // Masking with 07777 keeps the permission and special bits and drops the file-type bits, so
  // exactly 0644 is required.
  EXPECT_EQ(info.st_mode & 07777, 0644u);

  // Written over the seed, the public key would lose the seed for good; an
  // existing seed is not even replaced.
  const std::string old_seed = write("s.hex", kSeed);
  // Both spellings name the same file, so the refusal must compare resolved paths rather than the
  // raw strings.
  for (const char* public_out : {"s.hex", "./s.hex"}) {
    SCOPED_TRACE(public_out);
    const auto over_seed = run({"keygen", "s.hex", "--public-out", public_out});
    EXPECT_EQ(over_seed.exit_status, 1);
    EXPECT_EQ(over_seed.err, std::string("error: ") + public_out +
                                 ": is the seed file s.hex; the public key needs a file of its own\n");
    EXPECT_EQ(test_support::TempDir::read(old_seed), kSeed);
  }
  // For a seed that did not exist yet, the run still exits 1, and the test expects n.hex to be
  // left holding a 64-character seed.
  const auto new_seed = run({"keygen", "n.hex", "--public-out", "./n.hex"});
  EXPECT_EQ(new_seed.exit_status, 1);
  EXPECT_EQ(test_support::TempDir::read(path("n.hex")).size(), 64u);
}

// The public file is handed out: read as a seed, it would let anyone who holds
// it sign bundles that verify against the trusted key.
TEST_F(PublisherTrustCliTest, APublicKeyFileIsNeverReadAsASeed) {
  // Built in the same layout that keygen --public-out writes, so it is a genuine public key file.
  const std::string public_file =
      "corvanectl public key, fingerprint " + fingerprint(kSeed) + "\n" + kPublic + "\n";
  write("k.pub", public_file);
  const std::string bundle = signed_bundle();
  write("t.json", TemplateBuilder().name("Test flow").step(1).json());
  // Every command that reads a seed is listed; each must refuse the public file with the hint that
  // names it.
  const std::vector<std::vector<std::string>> seed_readers = {
      {"public-key", "k.pub"},
      {"sign", "t.json", "--key-file", "k.pub", "--out", "evil.json"},
      {"verify", bundle, "--key-file", "k.pub"},
      {"run", bundle, "--publisher-key", "k.pub"},
  };
  for (const auto& line : seed_readers) {
    SCOPED_TRACE(line[0]);
    const auto r = run(line);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "error: key file must hold a 64-char hex seed (k.pub is a public key file)\n");
  }
  // The refused sign must not have left a bundle signed with material from the public file.
  EXPECT_FALSE(std::filesystem::exists(path("evil.json")));

  // What the file is for: trusting the key.
  const auto added = run({"policy", "trust-key", "--trust-store", "s.json", "--add-file", "k.pub"});
  ASSERT_EQ(added.exit_status, 0) << added.err;
  // Adding from the file stores only the key line; the heading is dropped.
  EXPECT_EQ(test_support::TempDir::read(path("s.json")), store_of({kPublic}));
  const auto verified = run({"verify", bundle, "--trust-store", "s.json"});
  EXPECT_EQ(verified.exit_status, 0) << verified.err;
}

TEST_F(PublisherTrustCliTest, TrustKeyAddFileTakesOnlyAPublicKeyFile) {
  const std::string heading = "corvanectl public key, fingerprint ";
  // A seed alone and a bare key both lack the heading; a wrong key fails the fingerprint check; a
  // trailing line is refused; kSeed.substr(2) leaves 62 characters and reaches the key parser,
  // which reports the length.
  const struct {
    const char* label;
    std::string text;
    std::string err;
  } cases[] = {
      {"a seed file", kSeed, "error: f.pub: not a corvanectl public key file\n"},
      {"a bare public key", kPublic, "error: f.pub: not a corvanectl public key file\n"},
      {"another key under the fingerprint", heading + fingerprint(kSeed) + "\n" + kOtherPublic,
       "error: f.pub: the fingerprint does not match the key\n"},
      {"a line after the key", heading + fingerprint(kSeed) + "\n" + kPublic + "\nmore\n",
       "error: f.pub: not a corvanectl public key file\n"},
      {"no key", heading + fingerprint(kSeed) + "\n" + kSeed.substr(2),
       "error: expected a 64-character hex Ed25519 public key, got 62 characters\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    write("f.pub", c.text);
    const auto r = run({"policy", "trust-key", "--trust-store", "s.json", "--add-file", "f.pub"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, c.err);
    // No failure may create the store, since s.json never exists before or between cases.
    EXPECT_FALSE(std::filesystem::exists(path("s.json")));
  }
}

TEST_F(PublisherTrustCliTest, VerifyAgainstAPublisherTrustStore) {
  const std::string bundle = signed_bundle();
  const std::string tampered = write(
      "tampered.json", [&] {
        std::string text = test_support::TempDir::read(bundle);
        // "Test flow" and "Test flaw" are both 9 characters, so the bundle stays valid JSON and
        // only the signature check can notice the change.
        text.replace(text.find("Test flow"), 9, "Test flaw");
        return text;
      }());
  const std::string verified =
      "verified: Test flow v7 (publisher " + fingerprint(kSeed) + ")\n";
  // This is the shared middle of the refusal: the key count comes before it and the last
  // verification error follows it.
  const std::string untrusted_tail =
      " trusted key(s) in " + path("s.json") +
      " \u2014 refusing to use an unverifiable bundle (last error: ";
  // The seed-as-key case fails while loading the store as a validation error, not as a
  // verification miss, so its message has a different shape.
  const struct {
    const char* label;
    std::string store;  // the store's text; empty: no file
    std::string bundle;
    int exit_status;
    std::string out;
    std::string err;
  } cases[] = {
      {"one trusted key", store_of({kPublic}), bundle, 0, verified, ""},
      {"the second of two keys", store_of({kOtherPublic, kPublic}), bundle, 0, verified, ""},
      {"an empty store", store_of({}), bundle, 1, "",
       "error: signed bundle " + bundle + " did not verify against any of the 0" + untrusted_tail +
           path("s.json") + " trusts no keys \u2014 add one with `corvanectl policy trust-key "
           "--trust-store " + path("s.json") + " --add <hex>` before loading a bundle)\n"},
      {"only another publisher's key", store_of({kOtherPublic}), bundle, 1, "",
       "error: signed bundle " + bundle + " did not verify against any of the 1" + untrusted_tail +
           "bundle signature invalid or bundle tampered)\n"},
      {"a seed pasted in as a public key", store_of({kSeed}), bundle, 1, "",
       "error: validation failed: invalid ed25519 public key: signature error: Cannot decompress "
       "Edwards point\n"},
      {"a tampered bundle", store_of({kPublic}), tampered, 1, "",
       "error: signed bundle " + tampered + " did not verify against any of the 1" +
           untrusted_tail + "bundle signature invalid or bundle tampered)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case rewrites s.json, so no store carries over from the previous case.
    write("s.json", c.store);
    const auto r = run({"verify", c.bundle, "--trust-store", path("s.json")});
    EXPECT_EQ(r.exit_status, c.exit_status) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }

  // A missing store is an empty one.
  const auto missing = run({"verify", bundle, "--trust-store", path("absent.json")});
  EXPECT_EQ(missing.exit_status, 1);
  // An absent store reports zero trusted keys, exactly like an empty one.
  EXPECT_TRUE(missing.err.starts_with("error: signed bundle " + bundle +
                                      " did not verify against any of the 0 trusted key(s)"))
      << missing.err;

  write("s.json", store_of({kPublic}));
  const auto json = run({"--json", "verify", bundle, "--trust-store", path("s.json")});
  // The JSON form adds the publisher fingerprint, which only a trust-store check can name.
  EXPECT_EQ(json.out, R"({"verified":true,"name":"Test flow","version":7,"publisher_fingerprint":")" +
                          fingerprint(kSeed) + "\"}\n");
  // The seed path's output stays as it was.
  const auto seed = run({"verify", bundle, "--key-file", write("seed.hex", kSeed)});
  // Verifying with --key-file prints no publisher, because the signer is known from the seed
  // itself.
  EXPECT_EQ(seed.out, "verified: Test flow v7\n");
}

TEST_F(PublisherTrustCliTest, ExactlyOneKeySource) {
  const std::string bundle = signed_bundle();
  const std::string seed = write("seed.hex", kSeed);
  const std::string store = write("s.json", store_of({kPublic}));
  const struct {
    const char* label;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"verify with both", {"verify", bundle, "--key-file", seed, "--trust-store", store},
       "error: --trust-store excludes --key-file\n"},
      {"verify with neither", {"verify", bundle}, "error: --trust-store or --key-file is required\n"},
      {"run with both",
       {"run", bundle, "--publisher-key", seed, "--publisher-trust-store", store},
       "error: --publisher-trust-store excludes --publisher-key\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto r = run(c.args);
    // Conflicting or missing key sources are usage errors with status 2, distinct from the status
    // 1 used for failed checks.
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");
    // Every usage error is followed by the help hint line.
    EXPECT_EQ(r.err, c.err + "Run with --help for more information.\n");
  }
}

TEST_F(PublisherTrustCliTest, RunInProductionOnAPublisherTrustStore) {
  const std::string bundle = signed_bundle();
  // The matching key is second in the store, so the run must try every trusted key, not just the
  // first.
  write("s.json", store_of({kOtherPublic, kPublic}));
  const auto r = run({"run", bundle, "--publisher-trust-store", path("s.json")});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("\nmode: production (signed bundle, publisher " + fingerprint(kSeed) + ")\n"),
            std::string::npos)
      << r.out;

  // The bundle is signed with kOtherSeed; this call rewrites seed.hex and t.json as a side effect.
  const std::string foreign = signed_bundle(kOtherSeed, "other.json");
  // The store now trusts only kPublic, so the foreign bundle has one key to fail against.
  write("s.json", store_of({kPublic}));
  const auto refused = run({"run", foreign, "--publisher-trust-store", path("s.json")});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(refused.out, "");
  // Under run, the last error carries a "bundle rejected: " prefix that verify's message does not
  // have.
  EXPECT_EQ(refused.err, "error: signed bundle " + foreign +
                             " did not verify against any of the 1 trusted key(s) in " +
                             path("s.json") +
                             " \u2014 refusing to use an unverifiable bundle (last error: bundle "
                             "rejected: bundle signature invalid or bundle tampered)\n");

  // Production mode takes nothing but a bundle.
  const auto plain = run({"run", write("t.json", TemplateBuilder().step(1).json()),
                          "--publisher-trust-store", path("s.json")});
  // An unsigned template under a publisher trust store fails as a bundle parse; there is no
  // fallback to development mode.
  EXPECT_EQ(plain.exit_status, 1);
  EXPECT_TRUE(plain.err.starts_with("error: bundle parse: ")) << plain.err;
}

}  // namespace
