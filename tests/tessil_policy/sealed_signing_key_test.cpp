#include "tessil_policy/sealed_signing_key.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/writer.hpp"
#include "tessil_crypto/canonical.hpp"
#include "tessil_crypto/hex.hpp"
#include "tessil_crypto/passphrase_key.hpp"
#include "tessil_crypto/random_ids.hpp"
#include "test_support/fixed_ids.hpp"
#include "test_support/tamper_matrix.hpp"
#include "test_support/test_keys.hpp"

namespace tessil_policy {
namespace {

using tessil_contracts::KeyId;
using tessil_contracts::Timestamp;
using tessil_crypto::EncryptedEnvelope;
using tessil_crypto::SigningKey;
using Key = std::array<std::uint8_t, 32>;

constexpr std::string_view kPassphrase = "correct horse battery staple";
const std::string kUnlockFailed =
    "could not unlock the ruleset-signing key — wrong passphrase, or a corrupted/tampered "
    "key file";
const std::string kSaltTooShort = "passphrase key derivation failed: salt is too short";
const std::vector<std::string> kAssociatedData = {"product:corvane", "purpose:policy-signing-key"};

Timestamp at(std::string_view text) {
  auto instant = Timestamp::from_str(text);
  EXPECT_TRUE(instant.has_value()) << text;
  return instant.value_or(Timestamp());
}

std::vector<std::uint8_t> bytes_of(std::string_view hex) {
  std::vector<std::uint8_t> out(hex.size() / 2);
  EXPECT_TRUE(tessil_crypto::decode_hex(hex, out).has_value()) << hex;
  return out;
}

// The wrap key of the documented derivation: the passphrase key (checked
// against the reference libraries in passphrase_key_test.cpp) under the
// signing key's HKDF context.
Key wrap_key_for(std::string_view passphrase, std::span<const std::uint8_t> salt) {
  auto passphrase_key = tessil_crypto::derive_passphrase_key(passphrase, salt);
  EXPECT_TRUE(passphrase_key.has_value()) << passphrase_key.error().message();
  if (!passphrase_key) return Key{};
  auto wrap_key =
      tessil_crypto::derive_wrap_key(*passphrase_key, "corvane/policy-signing-key-wrap/v1");
  EXPECT_TRUE(wrap_key.has_value()) << wrap_key.error().message();
  return wrap_key ? wrap_key->bytes() : Key{};
}

// Argon2id at these settings costs tens of milliseconds a call, so the tests
// share one sealed key and its independently derived wrap key.
class SealedKeyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Key seed{};
    for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<std::uint8_t>(i * 7 + 1);
    key_.emplace(SigningKey::from_bytes(seed).value());
    test_support::CountingIdSource ids;
    auto record = new_sealed_signing_key(*key_, kPassphrase, now(), ids);
    ASSERT_TRUE(record.has_value()) << record.error().message();
    record_ = std::move(*record);
    wrap_key_ = wrap_key_for(kPassphrase, bytes_of(record_->kdf_salt_hex));
  }
  static void TearDownTestSuite() {
    key_.reset();
    record_.reset();
  }

  static Timestamp now() { return at("2024-05-01T12:00:00Z"); }

  static inline std::optional<SigningKey> key_;
  static inline std::optional<SealedSigningKey> record_;
  static inline Key wrap_key_{};
};

TEST_F(SealedKeyTest, UnsealsTheSameKey) {
  auto key = open_sealed_signing_key(*record_, kPassphrase, now());
  ASSERT_TRUE(key.has_value()) << key.error().message();
  EXPECT_EQ(key->verifying_key(), key_->verifying_key());
  EXPECT_EQ(key->seed_bytes(), key_->seed_bytes());
}

TEST_F(SealedKeyTest, MakesTheDocumentedRecord) {
  EXPECT_EQ(record_->kdf_salt_hex.size(), 32u);
  EXPECT_EQ(record_->sealed.key_id.to_string(), "00000000-0000-4000-8000-000000000001");
  EXPECT_EQ(record_->sealed.envelope_id.to_string(), "00000000-0000-4000-8000-000000000002");
  EXPECT_EQ(record_->kdf_salt_hex, tessil_crypto::to_hex(bytes_of(record_->kdf_salt_hex)));
  const EncryptedEnvelope& sealed = record_->sealed;
  EXPECT_EQ(sealed.format_version, 1);
  EXPECT_EQ(sealed.algorithm, tessil_crypto::AeadAlgorithm::XChaCha20Poly1305);
  EXPECT_EQ(sealed.created_at, now());
  EXPECT_EQ(sealed.expires_at, std::nullopt);
  EXPECT_EQ(sealed.associated_data, kAssociatedData);
  EXPECT_EQ(sealed.nonce.size(), 24u);
  EXPECT_EQ(sealed.ciphertext.size(), 48u);
}

// The documented derivation opens the envelope to the very seed.
TEST_F(SealedKeyTest, SealsUnderTheDocumentedDerivation) {
  auto plaintext = record_->sealed.open(wrap_key_, now(), kAssociatedData);
  ASSERT_TRUE(plaintext.has_value()) << plaintext.error().message();
  EXPECT_TRUE(std::ranges::equal(plaintext->bytes(), key_->seed_bytes()));
}

TEST_F(SealedKeyTest, EveryFailureToOpenGivesTheUnlockMessage) {
  using Change = std::function<void(SealedSigningKey&)>;
  const auto unchanged = [](SealedSigningKey&) {};
  const struct {
    const char* label;
    Change change;
    std::string_view passphrase;
  } cases[] = {
      {"wrong passphrase", unchanged, "correct horse battery stapler"},
      {"empty passphrase", unchanged, ""},
      {"salt digit changed",
       [](SealedSigningKey& r) { r.kdf_salt_hex[0] = r.kdf_salt_hex[0] == '0' ? '1' : '0'; },
       kPassphrase},
      {"ciphertext byte changed", [](SealedSigningKey& r) { r.sealed.ciphertext[5] ^= 0x01; },
       kPassphrase},
      {"nonce byte changed", [](SealedSigningKey& r) { r.sealed.nonce[0] ^= 0x01; }, kPassphrase},
      {"nonce of 23 bytes", [](SealedSigningKey& r) { r.sealed.nonce.pop_back(); }, kPassphrase},
      {"key_id changed", [](SealedSigningKey& r) { r.sealed.key_id = KeyId(); },
       kPassphrase},
      {"created_at changed",
       [](SealedSigningKey& r) {
         r.sealed.created_at = r.sealed.created_at.saturating_add_seconds(1);
       },
       kPassphrase},
      {"expires_at added",
       [](SealedSigningKey& r) { r.sealed.expires_at = at("2030-01-01T00:00:00Z"); }, kPassphrase},
      {"expired", [](SealedSigningKey& r) { r.sealed.expires_at = at("2024-01-01T00:00:00Z"); },
       kPassphrase},
      {"format version 2", [](SealedSigningKey& r) { r.sealed.format_version = 2; }, kPassphrase},
      {"other purpose",
       [](SealedSigningKey& r) { r.sealed.associated_data[1] = "purpose:policy-ruleset"; },
       kPassphrase},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SealedSigningKey record = *record_;
    c.change(record);
    auto key = open_sealed_signing_key(record, c.passphrase, now());
    ASSERT_FALSE(key.has_value());
    EXPECT_EQ(key.error().kind(), SealedKeyErrorKind::Unlock);
    EXPECT_EQ(key.error().message(), kUnlockFailed);
  }
}

TEST_F(SealedKeyTest, RefusesPlaintextThatIsNoSeed) {
  const std::size_t lengths[] = {31, 33};
  for (const std::size_t length : lengths) {
    SCOPED_TRACE(length);
    const std::vector<std::uint8_t> plaintext(length, 0x42);
    test_support::CountingIdSource ids;
    auto sealed = EncryptedEnvelope::seal(plaintext, wrap_key_, ids.next<KeyId>(), now(),
                                          std::nullopt, kAssociatedData, ids);
    ASSERT_TRUE(sealed.has_value()) << sealed.error().message();
    auto key = unseal_signing_key(*sealed, kPassphrase, bytes_of(record_->kdf_salt_hex), now());
    ASSERT_FALSE(key.has_value());
    EXPECT_EQ(key.error().message(), "corrupt signing key material");
  }
}

TEST_F(SealedKeyTest, TwoSealingsOfTheSameKeyDiffer) {
  auto ids = tessil_crypto::RandomIdSource::create().value();
  auto other = new_sealed_signing_key(*key_, kPassphrase, now(), ids);
  ASSERT_TRUE(other.has_value()) << other.error().message();
  EXPECT_NE(other->kdf_salt_hex, record_->kdf_salt_hex);
  EXPECT_NE(other->sealed.nonce, record_->sealed.nonce);
  EXPECT_NE(other->sealed.envelope_id, record_->sealed.envelope_id);
  EXPECT_NE(other->sealed.key_id, record_->sealed.key_id);
  EXPECT_NE(other->sealed.ciphertext, record_->sealed.ciphertext);
}

TEST_F(SealedKeyTest, ReadsTheSaltTextLeniently) {
  const std::string& salt = record_->kdf_salt_hex;
  std::string upper = salt;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const struct {
    const char* label;
    std::string text;
  } cases[] = {
      {"blanks around", " \t" + salt + "\r\n "},
      {"upper-case digits and a no-break space", upper + "\u00a0"},
      {"next lines (U+0085) around", "\u0085" + salt + "\u0085"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SealedSigningKey record = *record_;
    record.kdf_salt_hex = c.text;
    auto key = open_sealed_signing_key(record, kPassphrase, now());
    ASSERT_TRUE(key.has_value()) << key.error().message();
    EXPECT_EQ(key->verifying_key(), key_->verifying_key());
  }
}

TEST(SaltTextTest, DecodesHexDigits) {
  const struct {
    const char* label;
    std::string text;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"lower case", "00ff7a", {0x00, 0xff, 0x7a}},
      {"upper case", "00FF7A", {0x00, 0xff, 0x7a}},
      {"blanks around", "\t 0a0b \n", {0x0a, 0x0b}},
      {"Unicode spaces around", "\u3000\u20000a\u2028", {0x0a}},
      {"empty", "", {}},
      {"only blanks", "  \n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto bytes = decode_salt_hex(c.text);
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
    EXPECT_EQ(*bytes, c.bytes);
  }
}

TEST(SaltTextTest, ReportsTheFirstFault) {
  const struct {
    const char* label;
    std::string text;
    std::string message;
  } cases[] = {
      {"31 digits", std::string(31, 'a'), "invalid hex length: 31"},
      {"odd after trimming", "  abc  ", "invalid hex length: 3"},
      {"odd length counted in bytes", "\u00e9a", "invalid hex length: 3"},
      {"blank inside", "ab cd", "invalid hex length: 5"},
      {"pair cuts through a character", "a\u00e9b", "invalid hex"},
      {"whole character in a pair", "\u00e9ab", "invalid digit found in string"},
      {"letter beyond f", "0g", "invalid digit found in string"},
      {"sign", "+f", "invalid digit found in string"},
      {"blank inside a pair", "a bc", "invalid digit found in string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto bytes = decode_salt_hex(c.text);
    ASSERT_FALSE(bytes.has_value());
    EXPECT_EQ(bytes.error().message(), c.message);
  }
}

TEST(SealedKeySaltTest, RefusesSaltsShorterThanEightBytes) {
  const SigningKey key = SigningKey::generate().value();
  const struct {
    const char* label;
    std::string salt_hex;
  } cases[] = {
      {"7 bytes", "00112233445566"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SealedSigningKey record;
    record.kdf_salt_hex = c.salt_hex;
    auto opened = open_sealed_signing_key(record, kPassphrase, Timestamp());
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().message(), kSaltTooShort);

    test_support::CountingIdSource ids;
    auto sealed = seal_signing_key(key, kPassphrase, bytes_of(c.salt_hex), Timestamp(), ids);
    ASSERT_FALSE(sealed.has_value());
    EXPECT_EQ(sealed.error().kind(), SealedKeyErrorKind::KeyDerivation);
    EXPECT_EQ(sealed.error().message(), kSaltTooShort);
  }
}

// Salts other than 16 bytes, as a hand-made file may hold, open to the sealed
// key.
TEST(SealedKeySaltTest, OpensHandMadeFilesWithOtherSaltLengths) {
  const SigningKey key = SigningKey::generate().value();
  const Timestamp now = at("2024-05-01T12:00:00Z");
  const std::size_t lengths[] = {8, 24};
  for (const std::size_t length : lengths) {
    SCOPED_TRACE(length);
    std::vector<std::uint8_t> salt(length);
    for (std::size_t i = 0; i < length; ++i) salt[i] = static_cast<std::uint8_t>(0xa0 + i);
    test_support::CountingIdSource ids;
    auto sealed = EncryptedEnvelope::seal(key.seed_bytes(), wrap_key_for(kPassphrase, salt),
                                          ids.next<KeyId>(), now, std::nullopt, kAssociatedData,
                                          ids);
    ASSERT_TRUE(sealed.has_value()) << sealed.error().message();
    const SealedSigningKey record{tessil_crypto::to_hex(salt), std::move(*sealed)};

    auto opened = open_sealed_signing_key(record, kPassphrase, now);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    EXPECT_EQ(opened->verifying_key(), key.verifying_key());
  }
}

TEST_F(SealedKeyTest, WritesTheFileLayoutAndReadsItBack) {
  const std::string text = sealed_signing_key_file_text(*record_);
  const std::string head = "{\n  \"kdf_salt_hex\": \"" + record_->kdf_salt_hex +
                           "\",\n  \"sealed\": {\n    \"format_version\": 1,\n";
  EXPECT_TRUE(text.starts_with(head)) << text;
  const std::string nonce_head = "\n    \"nonce\": [\n      " +
                                 std::to_string(record_->sealed.nonce[0]) + ",\n      " +
                                 std::to_string(record_->sealed.nonce[1]) + ",\n";
  EXPECT_NE(text.find(nonce_head), std::string::npos) << text;
  EXPECT_EQ(text.find("expires_at"), std::string::npos);
  EXPECT_TRUE(text.ends_with("\n  }\n}")) << text;

  auto read = parse_sealed_signing_key(text);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(*read, *record_);
}

TEST_F(SealedKeyTest, ReportsWhatIsNoKeyFile) {
  const std::string envelope = json::write_compact(record_->sealed.to_json());
  const struct {
    const char* label;
    std::string text;
    std::string message;
  } cases[] = {
      {"not JSON", "seed", "expected value at line 1 column 1"},
      {"missing sealed", R"({"kdf_salt_hex": "00"})", "missing field `sealed` at line 1 column 1"},
      {"missing salt", R"({"sealed": )" + envelope + "}",
       "missing field `kdf_salt_hex` at line 1 column 1"},
      {"repeated salt", R"({"kdf_salt_hex": "00", "kdf_salt_hex": "00"})",
       "duplicate field `kdf_salt_hex` at line 1 column 24"},
      {"salt not a text", R"({"kdf_salt_hex": 7, "sealed": )" + envelope + "}",
       "invalid type: integer `7`, expected a string at line 1 column 18"},
      {"envelope lacking members", R"({"kdf_salt_hex": "00", "sealed": {"format_version": 1}})",
       "missing field `envelope_id` at line 1 column 34"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto read = parse_sealed_signing_key(c.text);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message(), c.message);
  }
}

// The RFC 8032 test 1 key sealed under kPassphrase with the salt below, as
// canonical JSON. Fixed text, so that the matrix below always has the same
// cases: a fresh sealing draws a new nonce.
constexpr std::string_view kFixedSalt = "5a17c0de0123456789abcdef10325476";
constexpr std::string_view kFixedSealedKey =
    R"({"kdf_salt_hex":"5a17c0de0123456789abcdef10325476","sealed":{"algorithm":)"
    R"("xchacha20-poly1305","associated_data":["product:corvane","purpose:policy-signing-key"],)"
    R"("ciphertext":[91,12,96,153,168,154,24,145,198,160,42,143,218,207,164,84,8,103,103,197,)"
    R"(84,148,38,137,195,76,216,13,194,228,160,232,120,145,180,16,181,199,80,2,104,210,234,109,)"
    R"(180,197,75,244],"created_at":"2026-01-02T03:04:05Z","envelope_id":)"
    R"("00000000-0000-4000-8000-000000000002","format_version":1,"key_id":)"
    R"("00000000-0000-4000-8000-000000000001","nonce":[255,243,225,50,146,2,142,250,206,185,72,)"
    R"(117,28,61,42,243,252,184,50,101,50,35,234,18]}})";

std::string canonical_text(const tessil_crypto::EncryptedEnvelope& sealed) {
  auto canonical = tessil_crypto::to_canonical_json(sealed.to_json());
  EXPECT_TRUE(canonical.has_value()) << canonical.error().message();
  return canonical.value_or("");
}

// Every bit of every key and value of a sealed key file, flipped one at a
// time. What still reads is refused with the salt text's own error, or with
// the one unlock message whatever was changed, unless it means the same file.
// Argon2id costs tens of milliseconds, so the whole unsealing runs for every
// change that means the same file, for the first change of each field and for
// the first change of each salt digit; any other change that keeps the salt is
// checked against the envelope with the wrap key derived once.
TEST(SealedKeyTamperTest, EverySingleBitChangeIsRefusedOrMeansTheSameFile) {
  const Timestamp now = at("2026-01-02T03:04:05Z");
  const std::string canonical(kFixedSealedKey);
  auto fixture = parse_sealed_signing_key(canonical);
  ASSERT_TRUE(fixture.has_value()) << fixture.error().message();
  const std::vector<std::uint8_t> salt = bytes_of(kFixedSalt);
  const std::string sealed_canonical = canonical_text(fixture->sealed);
  const Key wrap_key = wrap_key_for(kPassphrase, salt);
  {
    auto key = open_sealed_signing_key(*fixture, kPassphrase, now);
    ASSERT_TRUE(key.has_value()) << key.error().message();
    EXPECT_EQ(key->seed_bytes(),
              test_support::signing_key(test_support::kRfc8032Test1Seed).seed_bytes());
  }

  test_support::TamperTally tally;
  std::size_t salt_text_refusals = 0;
  std::size_t other_salt_refusals = 0;
  std::size_t fully_unsealed = 0;
  std::set<std::string> fields_unsealed;
  const std::size_t flips =
      test_support::for_each_bit_flip(canonical, [&](const test_support::BitFlip& flip) {
        auto read = parse_sealed_signing_key(flip.text);
        if (!tally.readable(read, flip)) return;
        const auto read_salt = decode_salt_hex(read->kdf_salt_hex);
        if (!read_salt) {
          ++tally.refused;
          ++salt_text_refusals;
          auto key = open_sealed_signing_key(*read, kPassphrase, now);
          ASSERT_FALSE(key.has_value()) << flip.label();
          EXPECT_EQ(key.error().message(), read_salt.error().message()) << flip.label();
          return;
        }
        const bool same_salt = *read_salt == salt;
        const bool same = same_salt && canonical_text(read->sealed) == sealed_canonical;
        const std::string field =
            same_salt ? std::regex_replace(flip.span.path, std::regex(R"(\[\d+\])"), "")
                      : flip.span.path + " byte " + std::to_string(flip.offset - flip.span.begin);
        if (same || fields_unsealed.insert(field).second) {
          ++fully_unsealed;
          auto key = open_sealed_signing_key(*read, kPassphrase, now);
          if (same) {
            ++tally.same_meaning;
            EXPECT_TRUE(key.has_value()) << flip.label() << ": " << key.error().message();
            return;
          }
          ++tally.refused;
          other_salt_refusals += same_salt ? 0 : 1;
          ASSERT_FALSE(key.has_value()) << flip.label();
          EXPECT_EQ(key.error().message(), kUnlockFailed) << flip.label();
          return;
        }
        ++tally.refused;
        other_salt_refusals += same_salt ? 0 : 1;
        if (same_salt) {
          EXPECT_FALSE(read->sealed.open(wrap_key, now, kAssociatedData).has_value())
              << flip.label();
        }
      });
  // Same meaning: salt digits and the RFC 3339 "T" and "Z" in the other case.
  EXPECT_EQ(flips, 3760u);
  EXPECT_EQ(tally.total(), flips);
  EXPECT_EQ(tally.unreadable, 2476u);
  EXPECT_EQ(tally.same_meaning, 12u);
  EXPECT_EQ(tally.refused, 1272u);
  EXPECT_EQ(salt_text_refusals, 99u);
  EXPECT_EQ(other_salt_refusals, 90u);
  EXPECT_EQ(fully_unsealed, 52u);
}

TEST(SealedKeyTamperTest, ReformattedFileStillUnseals) {
  const std::string canonical(kFixedSealedKey);
  const auto forms = test_support::reformattings(canonical);
  ASSERT_EQ(forms.size(), 4u);
  for (const auto& [label, text] : forms) {
    SCOPED_TRACE(label);
    ASSERT_NE(text, canonical);
    auto read = parse_sealed_signing_key(text);
    ASSERT_TRUE(read.has_value()) << read.error().message();
    auto key = open_sealed_signing_key(*read, kPassphrase, at("2026-01-02T03:04:05Z"));
    ASSERT_TRUE(key.has_value()) << key.error().message();
  }
}

}  // namespace
}  // namespace tessil_policy
