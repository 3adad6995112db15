/*
 * Tests TrustStore, which holds a list of trusted Ed25519 public keys as hex strings, read from
 * and written to a JSON file. load keeps entries exactly as written, including their order, case
 * and any invalid ones. Entries are checked only when verifying_keys turns them into keys. add_key
 * trims, lower-cases and validates a key, and appends it unless the same string is already there.
 * save writes one fixed layout through a temporary file, to_file_text produces that same text, and
 * other JSON fields are dropped. lock takes a ".lock" file beside the store, one holder at a time,
 * and refuses a link in its place. A missing store loads as empty, and a path that is not a
 * regular file is refused.
 */
#include "trust.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tessil_crypto/hex.hpp"
#include "test_support/temp_dir.hpp"

namespace corvanectl {
namespace {

using test_support::TempDir;

// RFC 8032 test 1 and test 2 public keys.
const std::string kKeyOne = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
const std::string kKeyTwo = "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c";
// y = 2, little-endian: (y² − 1) / (d·y² + 1) is not a square modulo 2^255 − 19,
// so no curve point has this encoding.
const std::string kNotAPoint = "0200000000000000000000000000000000000000000000000000000000000000";
// The identity and the point of order 2: curve points, but no signer's key.
const std::string kIdentity = "0100000000000000000000000000000000000000000000000000000000000000";
const std::string kOrderTwo = "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f";
// add_key and verifying_keys both give this message for small-order points, so a hand-written
// entry and an added key meet the same rule.
const std::string kNotASignersKey =
    "Ed25519 public key refused \u2014 not a point of the prime-order group, which every "
    "signer's key is";

// The exact text save writes for a store with no keys: two-space indent and no trailing newline.
const std::string kEmptyStoreText = "{\n  \"trusted_keys\": []\n}";

// Upper-cases ASCII letters only. In hex keys this turns a–f into A–F and leaves the digits alone.
std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Decodes 64 hex digits into 32 bytes. On failure the test is marked failed and the all-zero array
// is returned.
std::array<std::uint8_t, 32> key_bytes(std::string_view hex) {
  std::array<std::uint8_t, 32> bytes{};
  EXPECT_TRUE(tessil_crypto::decode_hex(hex, bytes).has_value()) << hex;
  return bytes;
}

// A load error fails the test but still returns an empty store, so the test can continue.
TrustStore load_ok(const std::string& path) {
  auto store = TrustStore::load(path);
  EXPECT_TRUE(store.has_value()) << store.error();
  return store.value_or(TrustStore());
}

// Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type
// bits.
mode_t permission_bits(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// A missing file is not an error. It loads as an empty store, and saving that store creates the
// file.
TEST(TrustStoreTest, MissingFileIsAnEmptyStoreAndSavesAsAnEmptyList) {
  const TempDir dir;
  const std::string path = dir.file("trust.json");

  TrustStore store = load_ok(path);
  EXPECT_TRUE(store.trusted_keys().empty());

  ASSERT_TRUE(store.save(path).has_value());
  EXPECT_EQ(TempDir::read(path), kEmptyStoreText);
  // A new store is no secret: it gets the process's default permissions.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(permission_bits(path), 0666 & ~mask);
}

// Each key goes on its own line with a four-space indent. The last check shows that save writes
// exactly what to_file_text returns.
TEST(TrustStoreTest, SavesOneKeyPerLine) {
  const TempDir dir;
  const std::string path = dir.file("trust.json");
  TrustStore store;
  ASSERT_TRUE(store.add_key(kKeyOne).has_value());
  ASSERT_TRUE(store.add_key(kKeyTwo).has_value());

  ASSERT_TRUE(store.save(path).has_value());
  const std::string expected =
      "{\n  \"trusted_keys\": [\n    \"" + kKeyOne + "\",\n    \"" + kKeyTwo + "\"\n  ]\n}";
  EXPECT_EQ(TempDir::read(path), expected);
  EXPECT_EQ(store.to_file_text(), TempDir::read(path));
}

// Fields other than trusted_keys are ignored on load. A file holding just {} is an empty store,
// the same as an empty list.
TEST(TrustStoreTest, LoadsWhatTheFileLists) {
  const struct {
    const char* label;
    std::string text;
    std::vector<std::string> keys;
  } cases[] = {
      {"an empty object", "{}", {}},
      {"an empty list", kEmptyStoreText, {}},
      {"other keys beside the list",
       R"({"note": {"a": [1, 2]}, "trusted_keys": [")" + kKeyOne + R"("], "version": 3})",
       {kKeyOne}},
      // Entries are checked when used, not when loaded.
      {"entries that are no keys", R"({"trusted_keys": ["", "not a key"]})", {"", "not a key"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const TempDir dir;
    EXPECT_EQ(load_ok(dir.write("trust.json", c.text)).trusted_keys(), c.keys);
  }
}

// Only trusted_keys is written back, so the "comment" field is lost by a load-then-save.
TEST(TrustStoreTest, SavingDropsUnknownKeys) {
  const TempDir dir;
  const std::string path =
      dir.write("trust.json", R"({"comment": "ops team", "trusted_keys": [")" + kKeyOne + R"("]})");
  ASSERT_TRUE(load_ok(path).save(path).has_value());
  EXPECT_EQ(TempDir::read(path), "{\n  \"trusted_keys\": [\n    \"" + kKeyOne + "\"\n  ]\n}");
}

// The round trip is byte-for-byte here only because the text already uses the save layout. The
// upper-case duplicate and "zz" survive because load never normalises or checks entries.
TEST(TrustStoreTest, KeepsTheOrderOfTheFile) {
  const TempDir dir;
  // Not sorted, one entry upper case, one not a key at all: all kept as written.
  const std::string text = "{\n  \"trusted_keys\": [\n    \"" + kKeyTwo + "\",\n    \"" +
                           upper(kKeyOne) + "\",\n    \"" + kKeyOne + "\",\n    \"zz\"\n  ]\n}";
  const std::string path = dir.write("trust.json", text);

  ASSERT_TRUE(load_ok(path).save(path).has_value());
  EXPECT_EQ(TempDir::read(path), text);
}

// Parse failures are prefixed with "trust store" and the path, followed by the parser's message
// with line and column. Giving trusted_keys twice is an error, not a case of the last one winning.
TEST(TrustStoreTest, ReportsFilesItCannotLoad) {
  const TempDir dir;
  const struct {
    const char* label;
    std::string name;
    std::string text;
    std::string expected_after_path;
  } cases[] = {
      {"not JSON", "plain.txt", "trusted: everyone", ": expected value at line 1 column 4"},
      {"the list given twice", "twice.json", R"({"trusted_keys": [], "trusted_keys": []})",
       ": duplicate field `trusted_keys` at line 1 column 22"},
      {"an entry that is no string", "number.json",
       R"({"trusted_keys": [")" + kKeyOne + R"(", 7]})",
       ": invalid type: integer `7`, expected a string at line 1 column 87"},
      {"the list not a list", "object.json", R"({"trusted_keys": {}})",
       ": invalid type: map, expected a sequence at line 1 column 18"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir.write(c.name, c.text);
    auto store = TrustStore::load(path);
    ASSERT_FALSE(store.has_value());
    EXPECT_EQ(store.error(), "trust store " + path + c.expected_after_path);
  }
}

// A system error on reading carries only the path and the system's reason, without the "trust
// store" prefix that parse errors get.
TEST(TrustStoreTest, ReportsADirectoryWithTheSystemsReason) {
  const TempDir dir;
  auto store = TrustStore::load(dir.path().string());
  ASSERT_FALSE(store.has_value());
  EXPECT_EQ(store.error(), dir.path().string() + ": Is a directory");
}

// The error names the parent directory, not the store file, because save first makes its temporary
// file in that directory.
TEST(TrustStoreTest, ReportsASaveIntoAMissingDirectory) {
  const TempDir dir;
  const std::string path = dir.file("absent/trust.json");
  auto saved = TrustStore().save(path);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(),
            dir.file("absent") + ": cannot create a temporary file: No such file or directory");
}

// A wait of zero makes the second attempt fail at once instead of waiting. Once the first holder
// goes out of scope at the closing brace, the lock can be taken again.
TEST(TrustStoreTest, LockIsHeldBesideTheStoreByOneWriterAtATime) {
  const TempDir dir;
  const std::string path = dir.file("trust.json");
  {
    auto held = TrustStore::lock(path, std::chrono::milliseconds(0));
    ASSERT_TRUE(held.has_value()) << held.error();
    EXPECT_TRUE(std::filesystem::exists(path + ".lock"));
    auto refused = TrustStore::lock(path, std::chrono::milliseconds(0));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), path + ": trust store is locked by another process");
  }
  auto again = TrustStore::lock(path, std::chrono::milliseconds(0));
  EXPECT_TRUE(again.has_value()) << again.error();
}

// Saving onto a directory fails with the system's reason for the target path.
TEST(TrustStoreTest, ReportsASaveOntoADirectory) {
  const TempDir dir;
  const std::string path = dir.path().string();
  auto saved = TrustStore().save(path);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), path + ": Is a directory");
}

// Leading and trailing white space is trimmed and hex letters are lower-cased before the duplicate
// check. Every spelling of kKeyOne below therefore leaves a single entry, and a different key is
// appended after it.
TEST(TrustStoreTest, AddsKeysTrimmedAndInLowerCaseOnce) {
  TrustStore store;
  ASSERT_TRUE(store.add_key("  " + upper(kKeyOne) + "\t\n").has_value());
  EXPECT_EQ(store.trusted_keys(), std::vector<std::string>{kKeyOne});

  // Unicode white space (EM SPACE, IDEOGRAPHIC SPACE, NEXT LINE) is trimmed too.
  for (const std::string& again : {kKeyOne, upper(kKeyOne), "\u2003" + kKeyOne + "\u3000",
                                   "\u0085" + kKeyOne + "\u0085"}) {
    SCOPED_TRACE(again);
    ASSERT_TRUE(store.add_key(again).has_value());
    EXPECT_EQ(store.trusted_keys(), std::vector<std::string>{kKeyOne});
  }

  ASSERT_TRUE(store.add_key(kKeyTwo).has_value());
  EXPECT_EQ(store.trusted_keys(), (std::vector<std::string>{kKeyOne, kKeyTwo}));
}

// Every case starts from a store holding kKeyTwo, and a refused add must leave that list as it
// was.
TEST(TrustStoreTest, RefusesInvalidKeysAndStaysUnchanged) {
  const std::string key_error =
      "validation failed: invalid ed25519 public key: signature error: Cannot decompress Edwards "
      "point";
  const struct {
    const char* label;
    std::string text;
    std::string expected;
  } cases[] = {
      {"empty", "", "expected a 64-character hex Ed25519 public key, got 0 characters"},
      {"63 digits", kKeyOne.substr(1),
       "expected a 64-character hex Ed25519 public key, got 63 characters"},
      {"65 digits", kKeyOne + "0",
       "expected a 64-character hex Ed25519 public key, got 65 characters"},
      {"64 characters with a g", "g" + kKeyOne.substr(1),
       "expected a 64-character hex Ed25519 public key, got 64 characters"},
      {"63 digits padded with a blank inside", kKeyOne.substr(0, 32) + " " + kKeyOne.substr(33),
       "expected a 64-character hex Ed25519 public key, got 64 characters"},
      // The length counts bytes: é takes two.
      {"62 digits and an e-acute", kKeyOne.substr(2) + "\u00e9",
       "expected a 64-character hex Ed25519 public key, got 64 characters"},
      {"not a curve point", kNotAPoint, key_error},
      {"not a curve point, upper case", " " + upper(kNotAPoint) + " ", key_error},
      {"the identity", kIdentity, kNotASignersKey},
      {"the point of order 2, upper case", " " + upper(kOrderTwo) + " ", kNotASignersKey},
  };
  // Length and hex form are both reported through one message that gives the byte count. So a
  // 64-byte text with a non-hex character reads "got 64 characters".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TrustStore store;
    ASSERT_TRUE(store.add_key(kKeyTwo).has_value());
    auto added = store.add_key(c.text);
    ASSERT_FALSE(added.has_value());
    EXPECT_EQ(added.error(), c.expected);
    EXPECT_EQ(store.trusted_keys(), std::vector<std::string>{kKeyTwo});
  }
}

// The duplicate check compares against entries as stored. The hand-written upper-case entry does
// not match the lower-case key that add_key produces, so both are kept.
TEST(TrustStoreTest, HandWrittenUpperCaseEntryAndTheAddedKeyBothStay) {
  const TempDir dir;
  const std::string path =
      dir.write("trust.json", R"({"trusted_keys": [")" + upper(kKeyOne) + R"("]})");
  TrustStore store = load_ok(path);
  ASSERT_TRUE(store.add_key(kKeyOne).has_value());
  EXPECT_EQ(store.trusted_keys(), (std::vector<std::string>{upper(kKeyOne), kKeyOne}));

  // RFC 8032 test 1: its secret key's signature of the empty message.
  const tessil_crypto::SigningKey signer =
      tessil_crypto::SigningKey::from_bytes(
          key_bytes("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"))
          .value();
  // Both entries decode to the same key, so each of the two verifying keys must accept this
  // signature of the empty message.
  const tessil_crypto::Signature signature = signer.sign({});
  auto keys = store.verifying_keys();
  ASSERT_TRUE(keys.has_value()) << keys.error();
  ASSERT_EQ(keys->size(), 2u);
  for (const tessil_crypto::VerifyingKey& key : *keys) {
    EXPECT_TRUE(key.verify_bytes({}, signature).has_value());
  }
}

// verifying_keys returns keys in file order, not sorted, which is the order in which
// load_verified_ruleset tries them.
TEST(TrustStoreTest, VerifyingKeysFollowStoreOrder) {
  const TempDir dir;
  const std::string path =
      dir.write("trust.json", R"({"trusted_keys": [")" + kKeyTwo + R"(", ")" + kKeyOne + R"("]})");
  auto keys = load_ok(path).verifying_keys();
  ASSERT_TRUE(keys.has_value()) << keys.error();
  ASSERT_EQ(keys->size(), 2u);
  EXPECT_EQ((*keys)[0].bytes(), key_bytes(kKeyTwo));
  EXPECT_EQ((*keys)[1].bytes(), key_bytes(kKeyOne));
}

// Conversion stops at the first bad entry. "abc" comes before kNotAPoint, so the length error is
// reported and not the curve-point error.
TEST(TrustStoreTest, VerifyingKeysReportTheFirstInvalidEntry) {
  const TempDir dir;
  const std::string path = dir.write(
      "trust.json", R"({"trusted_keys": [")" + kKeyOne + R"(", "abc", ")" + kNotAPoint + R"("]})");
  auto keys = load_ok(path).verifying_keys();
  ASSERT_FALSE(keys.has_value());
  EXPECT_EQ(keys.error(), "expected a 64-character hex Ed25519 public key, got 3 characters");
}

// An entry written into the file by hand is held to the same rule as an added
// key when the keys are used.
TEST(TrustStoreTest, VerifyingKeysRefuseAHandWrittenKeyOfSmallOrder) {
  // Each small-order entry sits after a valid key, so the valid first entry does not save the
  // store from refusal.
  for (const std::string& entry : {kIdentity, kOrderTwo}) {
    SCOPED_TRACE(entry);
    const TempDir dir;
    const std::string path = dir.write(
        "trust.json", R"({"trusted_keys": [")" + kKeyOne + R"(", ")" + entry + R"("]})");
    auto keys = load_ok(path).verifying_keys();
    ASSERT_FALSE(keys.has_value());
    EXPECT_EQ(keys.error(), kNotASignersKey);
  }
}

// A FIFO where the store belongs would hold the load until a writer came; it
// is refused at once, as is any other file that is not a regular one.
TEST(TrustStoreTest, ReportsAStoreThatIsNotARegularFile) {
  // mkfifo creates the FIFO where the store is expected. /dev/null, a device file, is refused with
  // the same message.
  const TempDir dir;
  const std::string fifo = dir.file("trust.json");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    auto store = TrustStore::load(path);
    ASSERT_FALSE(store.has_value());
    EXPECT_EQ(store.error(), path + ": not a regular file");
  }
}

// The lock file is opened without following a link, so a link planted where
// it belongs cannot make the lock create or take a file elsewhere.
TEST(TrustStoreTest, LockDoesNotFollowALinkInItsPlace) {
  // The lock is tried both with the link pointing at nothing and with it pointing at an existing
  // file.
  for (const bool victim_exists : {false, true}) {
    SCOPED_TRACE(victim_exists ? "link to a file" : "link to nothing yet");
    const TempDir dir;
    const std::string path = dir.file("trust.json");
    const std::string victim = dir.file("victim");
    if (victim_exists) dir.write("victim", "kept");
    std::filesystem::create_symlink(victim, path + ".lock");
    auto lock = TrustStore::lock(path, std::chrono::milliseconds(0));
    ASSERT_FALSE(lock.has_value());
    // The reason given is the system's text for ELOOP, which an open that refuses to follow a
    // final symbolic link returns.
    EXPECT_EQ(lock.error(), path + ".lock: Too many levels of symbolic links");
    EXPECT_EQ(std::filesystem::exists(victim), victim_exists);
    if (victim_exists) {
      EXPECT_EQ(TempDir::read(victim), "kept");
    }
    // The refused lock neither removes nor replaces the link, and the target file keeps its
    // contents.
    EXPECT_TRUE(std::filesystem::is_symlink(path + ".lock"));
  }
}

// from_file_text parses text without a path. Its error message therefore carries only the parser's
// message and position, without the "trust store" and path prefix that load adds.
TEST(TrustStoreTest, ReadsTheTextItWritesAndReportsOnlyTheReaderFault) {
  TrustStore store;
  ASSERT_TRUE(store.add_key(kKeyTwo).has_value());
  ASSERT_TRUE(store.add_key(kKeyOne).has_value());
  auto read = TrustStore::from_file_text(store.to_file_text());
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(read->trusted_keys(), (std::vector<std::string>{kKeyTwo, kKeyOne}));

  auto refused = TrustStore::from_file_text(R"({"trusted_keys": {}})");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(),
            "invalid type: map, expected a sequence at line 1 column 18");
}

}  // namespace
}  // namespace corvanectl
