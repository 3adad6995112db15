/*
 * Checks ContentHash, a 32-byte digest tagged with its algorithm, against the BLAKE3 test vectors
 * and through its text and JSON forms. blake3_hash hashes one input and blake3_hash_each hashes a
 * batch into a caller's vector, and the batch test compares the two paths input by input. from_str
 * parses 'algorithm:hex', to_string and to_json print it, and from_json reads the same text from a
 * parsed JSON value, adding the value's line and column to any error. The refusal tables pin exact
 * messages, so changing any wording, or the order in which parsing checks the text, breaks them.
 */
#include "tessil_crypto/hash.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/document.hpp"

namespace tessil_crypto {
namespace {

// The BLAKE3 digest of empty input: the length-0 vector below and the upper-case parsing test both
// depend on that.
const std::string kHex64 = "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262";

// The input of the official BLAKE3 test vectors: 0, 1, …, 250, 0, 1, …
std::vector<std::uint8_t> vector_input(std::size_t length) {
  std::vector<std::uint8_t> input(length);
  for (std::size_t i = 0; i < length; ++i) input[i] = static_cast<std::uint8_t>(i % 251);
  return input;
}

// Returns "parsed" on success and the error message otherwise, so a table row compares one string
// whatever the outcome.
std::string parse_error(std::string_view text) {
  auto parsed = ContentHash::from_str(text);
  if (parsed) return "parsed";
  return parsed.error().message();
}

// A JSON syntax error comes back with a "bad test input: " prefix, so a broken fixture can never
// match an expected reading message.
std::string read_error(std::string json_text) {
  auto document = json::Document::parse(std::move(json_text));
  if (!document) return "bad test input: " + document.error().message();
  auto read = ContentHash::from_json(document->root());
  if (read) return "read";
  return read.error().message();
}

// Lengths 1023, 1024 and 1025 straddle BLAKE3's 1024-byte chunk, and the longer inputs span many
// chunks. Each digest is checked both bare and behind to_string's "blake3:" prefix.
TEST(ContentHashTest, Blake3MatchesTheOfficialTestVectors) {
  const struct {
    std::size_t length;
    const char* digest;
  } cases[] = {
      {0, "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"},
      {1, "2d3adedff11b61f14c886e35afa036736dcd87a74d27b5c1510225d0f592e213"},
      {1023, "10108970eeda3eb932baac1428c7a2163b0e924c9a9e25b35bba72b28f70bd11"},
      {1024, "42214739f095a406f3fc83deb889744ac00df831c10daa55189b5d121c855af7"},
      {1025, "d00278ae47eb27b34faecf67b4fe263f82d5412916c1ffd97c8cb7fb814b8444"},
      {8193, "bab6c09cb8ce8cf459261398d2e7aef35700bf488116ceb94a36d0f5f1b7bc3b"},
      {31744, "62b6960e1a44bcc1eb1a611a8d6235b6b4b78f32e7abc4fb4c6cdcce94895c47"},
      {102400, "bc3e3d41a1146b069abffad3c0d44860cf664390afce4d9661f7902e7943e085"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const ContentHash hash = blake3_hash(vector_input(c.length));
    EXPECT_EQ(hash.algorithm(), HashAlgorithm::Blake3);
    EXPECT_EQ(hash.to_hex(), c.digest);
    EXPECT_EQ(hash.to_string(), std::string("blake3:") + c.digest);
  }
}

// Side by side, every input must hash as it does alone: every length around
// the block and chunk edges, many inputs of one length (more than fill the
// vector lanes and a group), and lengths mixed in one call.
TEST(ContentHashTest, HashingEachOfManyInputsMatchesHashingThemOneByOne) {
  std::vector<std::string> texts;
  // Lengths 0 to 1100 make 1101 inputs. Byte 0 equals length % 251, so inputs of lengths 5 and 6
  // already differ in their first byte.
  for (std::size_t length = 0; length <= 1100; ++length) {
    std::string text(length, '\0');
    for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>((i * 7 + length) % 251);
    texts.push_back(std::move(text));
  }
  // Adds 100 inputs of 960 bytes, each one byte value repeated, then one 100000-byte input, for
  // 1202 inputs in all.
  for (int copy = 0; copy < 100; ++copy) texts.push_back(std::string(960, static_cast<char>(copy)));
  texts.push_back(std::string(100000, 'x'));
  const std::vector<std::string_view> inputs(texts.begin(), texts.end());
  // The output starts with one stale hash. blake3_hash_each must replace the vector's contents, so
  // the size check below fails if the stale entry survives.
  std::vector<ContentHash> hashes{blake3_hash("left over from before")};
  blake3_hash_each(inputs, hashes);
  ASSERT_EQ(hashes.size(), inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(hashes[i], blake3_hash(inputs[i]));
  }
  // An empty batch must leave the output empty, clearing the 1202 hashes left by the call above.
  blake3_hash_each({}, hashes);
  EXPECT_TRUE(hashes.empty());
  // The official vectors at the edges, side by side.
  const std::vector<std::uint8_t> v1023 = vector_input(1023), v1024 = vector_input(1024);
  // A default string_view has no data and size 0 and must hash like empty input. The vectors'
  // bytes are viewed as chars, not copied.
  const std::vector<std::string_view> edges = {
      std::string_view(), std::string_view(reinterpret_cast<const char*>(v1023.data()), 1023),
      std::string_view(reinterpret_cast<const char*>(v1024.data()), 1024)};
  blake3_hash_each(edges, hashes);
  ASSERT_EQ(hashes.size(), 3U);
  EXPECT_EQ(hashes[0].to_hex(), "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
  EXPECT_EQ(hashes[1].to_hex(), "10108970eeda3eb932baac1428c7a2163b0e924c9a9e25b35bba72b28f70bd11");
  EXPECT_EQ(hashes[2].to_hex(), "42214739f095a406f3fc83deb889744ac00df831c10daa55189b5d121c855af7");
}

TEST(ContentHashTest, HashesTextByItsBytes) {
  EXPECT_EQ(blake3_hash("abc").to_hex(),
            "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
  // The string_view and byte-vector overloads must agree. Here both are empty, so both give
  // kHex64's digest.
  EXPECT_EQ(blake3_hash(std::string_view()), blake3_hash(std::vector<std::uint8_t>()));
}

TEST(ContentHashTest, RefusesMalformedText) {
  // Dropping one or two leading digits gives 63- and 62-digit tails. They build wrong lengths, or
  // leave room for a bad pair that brings the text back to 64 characters.
  const std::string hex63 = kHex64.substr(1);
  const std::string hex62 = kHex64.substr(2);
  // The rows fix the order of checks: a missing colon first, then the algorithm name, then the
  // digest length in bytes, then the pairs from left to right. blake3 and sha256 get past the name
  // check, while BLAKE3, sha512, md5 and an empty name do not. For example, "md5:ab" is refused
  // for its name before its 2-digit length is looked at, and hex63 plus a two-byte é gives 65
  // bytes.
  const struct {
    const char* label;
    std::string text;
    std::string message;
  } cases[] = {
      {"no colon", kHex64,
       "validation failed: content hash must be 'algorithm:hex', got \"" + kHex64 + "\""},
      {"empty", "", "validation failed: content hash must be 'algorithm:hex', got \"\""},
      {"no colon, quoted form", "a\"b\\\n\x01",
       R"(validation failed: content hash must be 'algorithm:hex', got "a\"b\\\n\u{1}")"},
      {"upper-case name", "BLAKE3:" + kHex64, "unknown or rejected algorithm: BLAKE3"},
      {"sha512", "sha512:" + kHex64, "unknown or rejected algorithm: sha512"},
      {"md5", "md5:" + kHex64, "unknown or rejected algorithm: md5"},
      {"empty name", ":" + kHex64, "unknown or rejected algorithm: "},
      {"name before length", "md5:ab", "unknown or rejected algorithm: md5"},
      {"63 digits", "blake3:" + hex63,
       "validation failed: content hash digest must be 64 hex characters, got 63"},
      {"65 digits", "blake3:" + kHex64 + "0",
       "validation failed: content hash digest must be 64 hex characters, got 65"},
      {"no digits",
       "sha256:", "validation failed: content hash digest must be 64 hex characters, got 0"},
      {"length in bytes", "blake3:" + hex63 + "é",
       "validation failed: content hash digest must be 64 hex characters, got 65"},
      {"non-hex letter", "blake3:" + hex62 + "0g",
       R"(validation failed: invalid hex in content hash: "0g")"},
      {"second colon",
       "blake3:" + hex62 + "a:", R"(validation failed: invalid hex in content hash: "a:")"},
      {"control character", "blake3:\t0" + hex62,
       R"(validation failed: invalid hex in content hash: "\t0")"},
      {"character filling a pair", "blake3:é" + hex62,
       R"(validation failed: invalid hex in content hash: "é")"},
      {"pair cuts a character", "blake3:0é" + hex62.substr(1),
       "validation failed: content hash digest is not ASCII"},
      {"first bad pair decides", "blake3:zz0é" + hex62.substr(3),
       R"(validation failed: invalid hex in content hash: "zz")"},
  };
  // An é that fills a whole pair is quoted as invalid hex, while a pair that ends inside é yields
  // only the not-ASCII message. When both occur, the first bad pair decides the message.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(parse_error(c.text), c.message);
  }
}

// unknown_algorithm builds an error that compares equal to the one parsing returns. Digest faults
// are checked only by their Validation kind.
TEST(ContentHashTest, ReportsTheKindOfFailure) {
  auto unknown = ContentHash::from_str("md5:" + kHex64);
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error(), tessil_error::CoreError::unknown_algorithm("md5"));
  auto short_digest = ContentHash::from_str("blake3:00");
  ASSERT_FALSE(short_digest.has_value());
  EXPECT_EQ(short_digest.error().kind(), tessil_error::CoreErrorKind::Validation);
}

// Both accepted algorithms, with zero and all-f digests, must print back exactly as given. Digest
// bytes keep text order, with 0xaf first and 0x62 last.
TEST(ContentHashTest, ParsingAndPrintingAreInverse) {
  for (const std::string& text :
       {"blake3:" + kHex64, "sha256:" + kHex64, "blake3:" + std::string(64, '0'),
        "sha256:" + std::string(64, 'f')}) {
    SCOPED_TRACE(text);
    auto parsed = ContentHash::from_str(text);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
    EXPECT_EQ(parsed->to_string(), text);
  }
  auto sha = ContentHash::from_str("sha256:" + kHex64);
  ASSERT_TRUE(sha.has_value());
  EXPECT_EQ(sha->algorithm(), HashAlgorithm::Sha256);
  EXPECT_EQ(sha->digest()[0], 0xaf);
  EXPECT_EQ(sha->digest()[31], 0x62);
}

TEST(ContentHashTest, UpperCaseDigestParsesAndPrintsLowerCase) {
  std::string upper = kHex64;
  // Passing toupper an unsigned char avoids undefined behaviour for negative char values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto parsed = ContentHash::from_str("blake3:" + upper);
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
  // The upper-case kHex64 parses to the empty-input hash and prints back in lower case.
  EXPECT_EQ(*parsed, blake3_hash(""));
  EXPECT_EQ(parsed->to_string(), "blake3:" + kHex64);
}

// Equality compares the algorithm as well as the digest, so the same 32 bytes tagged Sha256 make a
// different hash.
TEST(ContentHashTest, EqualOnlyWithTheSameAlgorithmAndDigest) {
  const ContentHash hash = blake3_hash("abc");
  EXPECT_EQ(hash, ContentHash(HashAlgorithm::Blake3, hash.digest()));
  EXPECT_NE(hash, ContentHash(HashAlgorithm::Sha256, hash.digest()));
  EXPECT_NE(hash, blake3_hash("abd"));
}

// The JSON form is a plain string holding to_string's text, and reading it back through from_json
// gives an equal hash.
TEST(ContentHashTest, JsonFormIsTheTextForm) {
  const ContentHash hash = blake3_hash("abc");
  ASSERT_EQ(hash.to_json().type(), json::Type::String);
  EXPECT_EQ(hash.to_json().as_string(), hash.to_string());

  auto document = json::Document::parse("\"" + hash.to_string() + "\"");
  ASSERT_TRUE(document.has_value());
  auto read = ContentHash::from_json(document->root());
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(*read, hash);
}

TEST(ContentHashTest, JsonReadingReportsFailuresWithPosition) {
  const struct {
    const char* json_text;
    const char* message;
  } cases[] = {
      {R"( "md5:00")", "unknown or rejected algorithm: md5 at line 1 column 2"},
      {"\n  \"blake3:00\"",
       "validation failed: content hash digest must be 64 hex characters, got 2 at line 2 column "
       "3"},
      {"5", "invalid type: integer `5`, expected a string at line 1 column 1"},
      {"null", "invalid type: null, expected a string at line 1 column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json_text);
    EXPECT_EQ(read_error(c.json_text), c.message);
  }
}

}  // namespace
}  // namespace tessil_crypto
