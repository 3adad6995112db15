// corvanectl keygen, sign and verify, end to end.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "json/document.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"
#include "test_support/cli_fixture.hpp"
#include "test_support/template_builder.hpp"
#include "test_support/test_keys.hpp"
#include "tessil_crypto/hash.hpp"
#include "tessil_crypto/hex.hpp"
#include "tessil_crypto/keys.hpp"

namespace {

using test_support::CliTest;
using test_support::TemplateBuilder;

// A fixed publisher seed, so tests need no keygen unless they are about it.
const std::string kSeed(test_support::kRfc8032Test1Seed);
const std::string kOtherSeed(test_support::kRfc8032Test2Seed);

mode_t mode_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

json::Value read_json(const std::string& text) {
  auto document = json::Document::parse(text);
  EXPECT_TRUE(document.has_value()) << document.error().message();
  return json::Value::from_element(document->root());
}

class BundleCliTest : public CliTest {
 protected:
  std::string published_template(const std::string& name = "Test flow") {
    return write("t.json", TemplateBuilder().name(name).step(1).step(2).edge(1, 2).json());
  }
  std::string seed(const std::string& digits = kSeed) { return write("seed.hex", digits); }
  std::string signed_bundle() {
    const auto r = run({"sign", published_template(), "--key-file", seed(), "--out", path("b.json")});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return path("b.json");
  }
};

TEST_F(BundleCliTest, KeygenWritesASecretSeedAndPrintsItsFingerprint) {
  const auto r = run({"keygen", "k.hex"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const std::string seed_text = test_support::TempDir::read(path("k.hex"));
  ASSERT_EQ(seed_text.size(), 64u);
  EXPECT_TRUE(std::all_of(seed_text.begin(), seed_text.end(),
                          [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }));
  EXPECT_EQ(mode_of(path("k.hex")), 0600);

  std::array<std::uint8_t, 32> bytes{};
  ASSERT_TRUE(tessil_crypto::decode_hex(seed_text, bytes).has_value());
  const auto key = tessil_crypto::SigningKey::from_bytes(bytes).value();
  const std::string fingerprint =
      tessil_crypto::blake3_hash(key.verifying_key().bytes()).to_hex();
  EXPECT_EQ(r.out, "seed written to k.hex (0600)\npublic fingerprint: " + fingerprint + "\n");

  // Again: a new seed replaces the old one, still 0600 even over a 0644 file.
  ASSERT_EQ(chmod(path("k.hex").c_str(), 0644), 0);
  const auto again = run({"--json", "keygen", "k.hex"});
  ASSERT_EQ(again.exit_status, 0) << again.err;
  EXPECT_NE(test_support::TempDir::read(path("k.hex")), seed_text);
  EXPECT_EQ(mode_of(path("k.hex")), 0600);
  EXPECT_TRUE(again.out.starts_with("{\"fingerprint\":\"")) << again.out;
  EXPECT_EQ(again.out.size(), std::string("{\"fingerprint\":\"\"}\n").size() + 64);
}

TEST_F(BundleCliTest, KeygenIntoAMissingDirectoryNamesTheDirectory) {
  const auto r = run({"keygen", "no/such/dir/k.hex"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "error: no/such/dir: cannot create a temporary file: No such file or directory\n");
}

TEST_F(BundleCliTest, SignThenVerify) {
  const std::string bundle = signed_bundle();
  const std::string text = test_support::TempDir::read(bundle);
  EXPECT_TRUE(text.starts_with("{\n  \"format_version\": 1,\n  \"envelope_id\": ")) << text;
  EXPECT_EQ(text.back(), '}');

  const auto human = run({"verify", bundle, "--key-file", seed()});
  EXPECT_EQ(human.exit_status, 0) << human.err;
  EXPECT_EQ(human.out, "verified: Test flow v7\n");

  const auto json = run({"verify", bundle, "--key-file", seed(), "--json"});
  EXPECT_EQ(json.out, "{\"verified\":true,\"name\":\"Test flow\",\"version\":7}\n");

  // A name cannot forge a line or drive the terminal; the JSON keeps it whole.
  const auto forged = run({"sign", published_template("ok\\nverified: other v9\\u001b[2J"),
                           "--key-file", seed(), "--out", path("f.json")});
  ASSERT_EQ(forged.exit_status, 0) << forged.err;
  EXPECT_EQ(run({"verify", path("f.json"), "--key-file", seed()}).out,
            "verified: ok\\nverified: other v9\\u{1b}[2J v7\n");

  const auto signed_json =
      run({"--json", "sign", published_template(), "--key-file", seed(), "--out", "b2.json"});
  EXPECT_EQ(signed_json.out, "{\"signed\":true,\"out\":\"b2.json\"}\n");
  const auto signed_human =
      run({"sign", published_template(), "--key-file", seed(), "--out", "b3.json"});
  EXPECT_EQ(signed_human.out, "signed bundle written to b3.json\n");
}

TEST_F(BundleCliTest, SeedFilesAreReadLeniently) {
  const struct {
    const char* label;
    std::string content;
    bool accepted;
  } cases[] = {
      {"trailing line break", kSeed + "\n", true},
      {"surrounding blanks", "  \t" + kSeed + "\r\n\n", true},
      {"next lines (U+0085) around", "\u0085" + kSeed + "\u0085", true},
      {"upper-case digits", [] {
         std::string upper = kSeed;
         std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
         return upper;
       }(), true},
      {"63 digits", kSeed.substr(1), false},
      {"65 digits", kSeed + "0", false},
      {"0x prefix", "0x" + kSeed.substr(2), false},
      {"not hex", kSeed.substr(1) + "g", false},
      {"empty", "", false},
  };
  const std::string bundle = signed_bundle();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto r = run({"verify", bundle, "--key-file", write("k.hex", c.content)});
    if (c.accepted) {
      EXPECT_EQ(r.exit_status, 0) << r.err;
    } else {
      EXPECT_EQ(r.exit_status, 1);
      EXPECT_EQ(r.err, "error: key file must hold a 64-char hex seed\n");
    }
  }
}

TEST_F(BundleCliTest, FailuresPrintOneErrorLineAndWriteNothing) {
  const std::string bundle = signed_bundle();
  const std::string broken = write("broken.json", TemplateBuilder().step(1).step(1).json());
  const std::string draft = write("draft.json", TemplateBuilder().status("draft").step(1).json());
  const std::string long_seed = write("long.hex", std::string(4097, '0'));
  // Sparse: one byte over the documented maximum, and nothing on disk.
  const std::string huge = write("huge.json", "");
  std::filesystem::resize_file(huge, 1024 * 1024 * 1024 + 1);
  const struct {
    const char* label;
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {"another seed",
       {"verify", bundle, "--key-file", write("other.hex", kOtherSeed)},
       "bundle signature invalid or bundle tampered"},
      {"draft template",
       {"sign", draft, "--key-file", seed(), "--out", "out.json"},
       "only published templates may be bundled (status Draft)"},
      {"broken template before missing key",
       {"sign", broken, "--key-file", "missing.hex", "--out", "out.json"},
       "definition invalid: duplicate step id " + test_support::step_id(1)},
      {"missing seed file",
       {"sign", published_template(), "--key-file", "missing.hex", "--out", "out.json"},
       "missing.hex: No such file or directory"},
      {"missing bundle",
       {"verify", "nowhere.json", "--key-file", seed()},
       "No such file or directory"},
      {"endless seed file",
       {"sign", published_template(), "--key-file", "/dev/zero", "--out", "out.json"},
       "/dev/zero: not a regular file"},
      {"seed file over its limit",
       {"sign", published_template(), "--key-file", long_seed, "--out", "out.json"},
       long_seed + ": file too large (limit 4 KiB)"},
      {"endless key to verify with",
       {"verify", bundle, "--key-file", "/dev/zero"},
       "/dev/zero: not a regular file"},
      {"template over its limit",
       {"sign", huge, "--key-file", seed(), "--out", "out.json"},
       huge + ": file too large (limit 1 GiB)"},
      {"bundle over its limit",
       {"verify", huge, "--key-file", seed()},
       huge + ": file too large (limit 1 GiB)"},
      {"bundle before key",
       {"verify", write("bad.json", "{"), "--key-file", "missing.hex"},
       "bundle parse: EOF while parsing an object at line 1 column 2"},
      {"template as bundle",
       {"verify", published_template(), "--key-file", seed()},
       "bundle parse: missing field `format_version` at line 1 column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto r = run(c.args);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "error: " + c.error + "\n");
    EXPECT_FALSE(std::filesystem::exists(path("out.json")));
  }
}

// The signing library is loaded when first needed; one that cannot be
// loaded is a clear error, with nothing written.
TEST_F(BundleCliTest, AnUnusableSigningLibraryIsOneErrorLine) {
  std::filesystem::create_directory(path("lib"));
  write("lib/libsodium.so.23", "");  // not a shared object
  const auto r = run({"keygen", path("seed.hex")}, {{"LD_LIBRARY_PATH", path("lib")}});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("error: cannot use libsodium.so.23: ")) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_FALSE(std::filesystem::exists(path("seed.hex")));
}

TEST_F(BundleCliTest, EachSignatureIsFresh) {
  const std::string t = published_template();
  ASSERT_EQ(run({"sign", t, "--key-file", seed(), "--out", "a.json"}).exit_status, 0);
  ASSERT_EQ(run({"sign", t, "--key-file", seed(), "--out", "b.json"}).exit_status, 0);
  const json::Value a = read_json(test_support::TempDir::read(path("a.json")));
  const json::Value b = read_json(test_support::TempDir::read(path("b.json")));
  const auto member = [](const json::Value& v, const std::string& key) {
    for (const auto& [k, value] : v.as_object().members()) {
      if (k == key) return value;
    }
    return json::Value();
  };
  for (const char* key : {"key_id", "envelope_id", "signature"}) {
    EXPECT_NE(member(a, key), member(b, key)) << key;
  }
  EXPECT_EQ(member(a, "payload"), member(b, "payload"));
}

TEST_F(BundleCliTest, NamesAreEscapedInJsonOutput) {
  const std::string t = published_template(R"(Say \"hi\")");
  ASSERT_EQ(run({"sign", t, "--key-file", seed(), "--out", "b.json"}).exit_status, 0);
  const auto r = run({"--json", "verify", "b.json", "--key-file", seed()});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"verified\":true,\"name\":\"Say \\\"hi\\\"\",\"version\":7}\n");
  EXPECT_TRUE(json::Document::parse(r.out).has_value());
}

TEST_F(BundleCliTest, TamperingBreaksTheSignatureButReformattingDoesNot) {
  const std::string original = test_support::TempDir::read(signed_bundle());
  json::Value tree = read_json(original);

  // Reformatted: compact, members in reverse order, upper-case key id.
  json::Value reordered = tree;
  auto& members = reordered.as_object().members();
  std::reverse(members.begin(), members.end());
  for (auto& [key, value] : members) {
    if (key == "key_id") {
      std::string upper = value.as_string();
      std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
      value = json::Value(upper);
    }
  }
  const auto reformatted =
      run({"verify", write("reformatted.json", json::write_compact(reordered)), "--key-file", seed()});
  EXPECT_EQ(reformatted.exit_status, 0) << reformatted.err;

  // Tampered: the template's name changed after signing.
  std::string tampered = original;
  const auto at = tampered.find("\"Test flow\"");
  ASSERT_NE(at, std::string::npos);
  tampered.replace(at, 11, "\"Test flaw\"");
  const auto r = run({"verify", write("tampered.json", tampered), "--key-file", seed()});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "error: bundle signature invalid or bundle tampered\n");
}

// A bundle is no secret: unlike keygen's seed, a replaced one keeps the
// permission bits it had.
TEST_F(BundleCliTest, ReplacedBundleKeepsItsPermissions) {
  const std::string out = write("b.json", "old");
  ASSERT_EQ(chmod(out.c_str(), 0640), 0);
  ASSERT_EQ(run({"sign", published_template(), "--key-file", seed(), "--out", out}).exit_status, 0);
  EXPECT_EQ(mode_of(out), 0640);
  EXPECT_NE(test_support::TempDir::read(out), "old");
}

TEST_F(BundleCliTest, OutputIntoADirectoryFailsWithTheSystemText) {
  std::filesystem::create_directory(path("dir"));
  const struct {
    const char* label;
    std::vector<std::string> args;
  } cases[] = {
      {"sign into the working directory",
       {"sign", published_template(), "--key-file", seed(), "--out", "."}},
      {"sign into a directory",
       {"sign", published_template(), "--key-file", seed(), "--out", "dir"}},
      {"keygen into the working directory", {"keygen", "."}},
      {"keygen into a directory", {"keygen", "dir"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto r = run(c.args);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "error: Is a directory\n");
    EXPECT_TRUE(std::filesystem::is_empty(path("dir")));
  }
}

// Signing over the only copy of the key, or of the template, would lose it:
// an output that is an input is refused, whatever name leads to it.
TEST_F(BundleCliTest, OutputThatIsAnInputIsRefusedBeforeAnythingIsWritten) {
  const std::string key = seed();
  const std::string flow = published_template();
  std::filesystem::create_symlink("seed.hex", path("key-link.hex"));
  const struct {
    const char* label;
    std::string out;
    std::string input;
  } cases[] = {
      {"the key file", "seed.hex", key},
      {"a link to the key file", "key-link.hex", key},
      {"the template", flow, flow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto r = run({"sign", flow, "--key-file", key, "--out", c.out});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "error: " + c.out + ": is the same file as input " + c.input + "\n");
    EXPECT_EQ(test_support::TempDir::read(key), kSeed);
    EXPECT_TRUE(std::filesystem::is_symlink(path("key-link.hex")));
  }
}

// Under a file-size limit the write fails once the temporary file holds its
// first bytes: an error, the old bundle intact, no temporary file left.
TEST_F(BundleCliTest, FileSizeLimitBecomesAnErrorAndKeepsTheOldFile) {
  const std::string flow = published_template();
  const std::string key = seed();
  write("out.json", "old");
  const auto r =
      test_support::run_program("/bin/sh",
                                {"-c", "ulimit -f 0; exec \"$0\" \"$@\"", CORVANECTL_PATH, "sign",
                                 flow, "--key-file", key, "--out", "out.json"},
                                dir_.path().string());
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "error: out.json: File too large\n");
  EXPECT_EQ(test_support::TempDir::read(path("out.json")), "old");
  EXPECT_EQ(temporary_files(), std::vector<std::string>{});
}

TEST_F(BundleCliTest, JsonResultShowsAPathThatIsNotUtf8AsValidText) {
  // A lone byte and a cut three-byte character: each becomes one U+FFFD.
  const std::string out = "\xff\xe2\x82-b.json";
  const auto r = run({"--json", "sign", published_template(), "--key-file", seed(), "--out", out});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"signed\":true,\"out\":\"\uFFFD\uFFFD-b.json\"}\n");
  EXPECT_TRUE(json::Document::parse(r.out).has_value());
  EXPECT_EQ(run({"verify", out, "--key-file", seed()}).exit_status, 0);
}

}  // namespace
