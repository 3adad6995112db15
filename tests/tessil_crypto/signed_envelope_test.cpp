#include "tessil_crypto/signed_envelope.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "json/document.hpp"
#include "json/writer.hpp"
#include "tessil_error/try.hpp"
#include "test_support/fixed_ids.hpp"

namespace tessil_crypto {
namespace {

using tessil_contracts::KeyId;
using tessil_contracts::Timestamp;

// A small payload with a member to_json() and a reader.
struct Note {
  std::string text;
  std::uint64_t count = 0;

  json::Value to_json() const {
    json::Object object;
    object.add("text", json::Value(text));
    object.add("count", json::Value::unsigned_integer(count));
    return json::Value(std::move(object));
  }
  friend bool operator==(const Note&, const Note&) = default;
};

json::Result<Note> read_note(json::Element element) {
  static constexpr std::array<std::string_view, 2> kKeys = {"text", "count"};
  const json::Fields fields = TRY(json::Fields::read(element, "Note", kKeys));
  auto text = TRY(json::read_string(TRY(fields.required(0))));
  auto count = TRY(json::read_u64(TRY(fields.required(1))));
  return Note{std::move(text), count};
}

// A payload with a free to_json() and no canonical form.
struct Measurement {
  double value = 0;
};
json::Value to_json(const Measurement& measurement) {
  json::Object object;
  object.add("value", json::Value::floating(measurement.value));
  return json::Value(std::move(object));
}

using NoteEnvelope = SignedEnvelope<Note>;

constexpr std::array<std::string_view, 2> kContext = {"product:test", "purpose:note"};
const Timestamp kCreatedAt = Timestamp::from_unix(1767323045, 0);  // 2026-01-02T03:04:05Z
const Timestamp kExpiresAt = kCreatedAt.saturating_add_seconds(3600);
const std::string kAssociatedDataError =
    "validation failed: envelope associated data does not match the expected context";
const std::string kSignatureError = "signature verification failed";

std::vector<std::string> context_texts() { return {kContext.begin(), kContext.end()}; }

SigningKey key_from(std::uint8_t fill) {
  std::array<std::uint8_t, 32> seed{};
  seed.fill(fill);
  return SigningKey::from_bytes(seed).value();
}

std::string verify_error(const NoteEnvelope& envelope, const VerifyingKey& key, Timestamp now,
                         std::span<const std::string_view> expected = kContext) {
  auto verified = envelope.verify(key, now, expected);
  return verified ? "verified" : verified.error().message();
}

json::Result<NoteEnvelope> parse(const std::string& text) {
  auto document = json::Document::parse(text);
  if (!document) return std::unexpected(document.error());
  return NoteEnvelope::from_json(document->root(), read_note);
}

std::vector<std::string> member_names(const json::Value& value) {
  std::vector<std::string> names;
  for (const auto& [name, member] : value.as_object().members()) names.push_back(name);
  return names;
}

json::Value& member(json::Value& object, std::string_view name) {
  for (auto& [key, value] : object.as_object().members()) {
    if (key == name) return value;
  }
  ADD_FAILURE() << "no member " << name;
  static json::Value none;
  return none;
}

class SignedEnvelopeTest : public ::testing::Test {
 protected:
  NoteEnvelope sign(std::optional<Timestamp> expires_at = kExpiresAt,
                    std::vector<std::string> associated_data = context_texts(),
                    std::optional<ContentHash> previous_hash = std::nullopt) {
    auto envelope = NoteEnvelope::sign(note_, key_id_, key_, kCreatedAt, expires_at,
                                       std::move(associated_data), std::move(previous_hash), ids_);
    EXPECT_TRUE(envelope.has_value()) << envelope.error().message();
    return std::move(envelope).value();
  }

  const SigningKey key_ = key_from(7);
  const SigningKey other_key_ = key_from(9);
  const KeyId key_id_ = KeyId::parse("44444444-4444-4444-8444-444444444444").value();
  const Note note_{"hello", 3};
  test_support::CountingIdSource ids_;
};

TEST_F(SignedEnvelopeTest, SignRecordsItsInputsAndVerifies) {
  const ContentHash previous = blake3_hash(std::string_view("previous"));
  const NoteEnvelope envelope = sign(kExpiresAt, context_texts(), previous);
  EXPECT_EQ(envelope.format_version, 1);
  EXPECT_EQ(envelope.envelope_id.to_string(), "00000000-0000-4000-8000-000000000001");
  EXPECT_EQ(envelope.key_id, key_id_);
  EXPECT_EQ(envelope.created_at, kCreatedAt);
  EXPECT_EQ(envelope.expires_at, kExpiresAt);
  EXPECT_EQ(envelope.associated_data, context_texts());
  EXPECT_EQ(envelope.payload, note_);
  EXPECT_EQ(envelope.previous_hash, previous);
  EXPECT_EQ(verify_error(envelope, key_.verifying_key(), kCreatedAt), "verified");
}

TEST_F(SignedEnvelopeTest, SignsTheCanonicalBodyWithEveryMemberSpelledOut) {
  const NoteEnvelope envelope = sign(std::nullopt, {});
  const std::string message =
      R"({"associated_data":[],"created_at":"2026-01-02T03:04:05Z","envelope_id":")" +
      envelope.envelope_id.to_string() +
      R"(","expires_at":null,"format_version":1,"key_id":"44444444-4444-4444-8444-444444444444",)"
      R"("payload":{"count":3,"text":"hello"},"previous_hash":null})";
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(message.data()),
                                            message.size());
  auto verified = key_.verifying_key().verify_bytes(bytes, envelope.signature);
  EXPECT_TRUE(verified.has_value()) << verified.error().message();
}

TEST_F(SignedEnvelopeTest, EachSignatureHasItsOwnEnvelopeId) {
  const NoteEnvelope first = sign();
  const NoteEnvelope second = sign();
  EXPECT_NE(first.envelope_id, second.envelope_id);
  EXPECT_NE(first.signature, second.signature);
}

TEST_F(SignedEnvelopeTest, UnknownFormatVersionIsReportedBeforeAnyOtherCheck) {
  NoteEnvelope envelope = sign();
  envelope.format_version = 2;
  envelope.associated_data = {"other"};
  EXPECT_EQ(verify_error(envelope, other_key_.verifying_key(), Timestamp::max()),
            "unsupported contract version: 2 (supported 1..=1)");
}

TEST_F(SignedEnvelopeTest, ExpectedAssociatedDataMustMatchExactly) {
  const NoteEnvelope envelope = sign();
  const std::array<std::string_view, 2> reordered = {kContext[1], kContext[0]};
  const std::array<std::string_view, 3> longer = {kContext[0], kContext[1], "extra"};
  const std::array<std::string_view, 1> shorter = {kContext[0]};
  const std::array<std::string_view, 2> other_case = {kContext[0], "purpose:Note"};
  const struct {
    const char* label;
    std::span<const std::string_view> expected;
  } cases[] = {{"reordered", reordered},
               {"one text more", longer},
               {"one text less", shorter},
               {"empty", {}},
               {"differs in case", other_case}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(verify_error(envelope, key_.verifying_key(), kCreatedAt, c.expected),
              kAssociatedDataError);
  }
}

TEST_F(SignedEnvelopeTest, ExpiresOnlyAfterItsExpiryInstant) {
  const NoteEnvelope envelope = sign();
  const struct {
    const char* label;
    Timestamp now;
    std::string outcome;
  } cases[] = {
      {"long before creation", Timestamp::min(), "verified"},
      {"at the expiry instant", kExpiresAt, "verified"},
      {"a nanosecond later", Timestamp::from_unix(kExpiresAt.unix_seconds(), 1),
       "envelope expired at 2026-01-02T04:04:05Z"},
      {"far later", Timestamp::max(), "envelope expired at 2026-01-02T04:04:05Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(verify_error(envelope, key_.verifying_key(), c.now), c.outcome);
  }
}

TEST_F(SignedEnvelopeTest, WithoutExpiryNeverExpires) {
  EXPECT_EQ(verify_error(sign(std::nullopt), key_.verifying_key(), Timestamp::max()), "verified");
}

TEST_F(SignedEnvelopeTest, ChangingAnySignedFieldBreaksTheSignature) {
  const NoteEnvelope signed_envelope =
      sign(kExpiresAt, context_texts(), blake3_hash(std::string_view("previous")));
  const struct {
    const char* label;
    std::function<void(NoteEnvelope&)> change;
  } cases[] = {
      {"payload text", [](NoteEnvelope& e) { e.payload.text = "hellO"; }},
      {"payload count", [](NoteEnvelope& e) { e.payload.count = 4; }},
      {"envelope id", [](NoteEnvelope& e) { e.envelope_id = tessil_contracts::EnvelopeId(); }},
      {"key id", [](NoteEnvelope& e) { e.key_id = KeyId(); }},
      {"created at",
       [](NoteEnvelope& e) { e.created_at = e.created_at.saturating_add_seconds(-1); }},
      {"expires at later", [](NoteEnvelope& e) { e.expires_at = Timestamp::max(); }},
      {"expiry removed", [](NoteEnvelope& e) { e.expires_at.reset(); }},
      {"previous hash",
       [](NoteEnvelope& e) { e.previous_hash = blake3_hash(std::string_view("x")); }},
      {"previous hash removed", [](NoteEnvelope& e) { e.previous_hash.reset(); }},
      {"signature byte",
       [](NoteEnvelope& e) {
         auto bytes = e.signature.bytes();
         bytes[10] ^= 0x01;
         e.signature = Signature::from_bytes(bytes);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    NoteEnvelope envelope = signed_envelope;
    c.change(envelope);
    EXPECT_EQ(verify_error(envelope, key_.verifying_key(), kCreatedAt), kSignatureError);
  }
}

TEST_F(SignedEnvelopeTest, AssociatedDataIsSigned) {
  NoteEnvelope envelope = sign();
  envelope.associated_data = {"product:test", "purpose:other"};
  const std::array<std::string_view, 2> other = {"product:test", "purpose:other"};
  EXPECT_EQ(verify_error(envelope, key_.verifying_key(), kCreatedAt, other), kSignatureError);
}

TEST_F(SignedEnvelopeTest, AnotherKeyFailsOnTheSignatureEvenWhenExpired) {
  const NoteEnvelope envelope = sign();
  EXPECT_EQ(verify_error(envelope, other_key_.verifying_key(), Timestamp::max()), kSignatureError);
}

TEST_F(SignedEnvelopeTest, PayloadWithoutCanonicalFormIsNotSigned) {
  auto envelope = SignedEnvelope<Measurement>::sign(Measurement{1.5}, key_id_, key_, kCreatedAt,
                                                    std::nullopt, {}, std::nullopt, ids_);
  ASSERT_FALSE(envelope.has_value());
  EXPECT_EQ(envelope.error().message(),
            "canonical serialization failed: floating-point number at payload.value cannot be "
            "canonicalised; use an integer or a decimal string in signed contracts");
}

TEST_F(SignedEnvelopeTest, WritesMembersInOrderLeavingOutAbsentOnes) {
  const ContentHash previous = blake3_hash(std::string_view("previous"));
  const struct {
    const char* label;
    NoteEnvelope envelope;
    std::vector<std::string> names;
  } cases[] = {
      {"everything present",
       sign(kExpiresAt, context_texts(), previous),
       {"format_version", "envelope_id", "key_id", "created_at", "expires_at", "associated_data",
        "payload", "previous_hash", "signature"}},
      {"nothing optional",
       sign(std::nullopt, {}),
       {"format_version", "envelope_id", "key_id", "created_at", "payload", "signature"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(member_names(c.envelope.to_json()), c.names);
  }
}

TEST_F(SignedEnvelopeTest, JsonFormRoundTripsAndStillVerifies) {
  const ContentHash previous = blake3_hash(std::string_view("previous"));
  const struct {
    const char* label;
    NoteEnvelope envelope;
    std::span<const std::string_view> expected;
  } cases[] = {
      {"everything present", sign(kExpiresAt, context_texts(), previous), kContext},
      {"nothing optional", sign(std::nullopt, {}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto read = parse(json::write_pretty(c.envelope.to_json()));
    ASSERT_TRUE(read.has_value()) << read.error().message();
    EXPECT_EQ(read->format_version, c.envelope.format_version);
    EXPECT_EQ(read->envelope_id, c.envelope.envelope_id);
    EXPECT_EQ(read->key_id, c.envelope.key_id);
    EXPECT_EQ(read->created_at, c.envelope.created_at);
    EXPECT_EQ(read->expires_at, c.envelope.expires_at);
    EXPECT_EQ(read->associated_data, c.envelope.associated_data);
    EXPECT_EQ(read->payload, c.envelope.payload);
    EXPECT_EQ(read->previous_hash, c.envelope.previous_hash);
    EXPECT_EQ(read->signature, c.envelope.signature);
    EXPECT_EQ(verify_error(*read, key_.verifying_key(), kCreatedAt, c.expected), "verified");
  }
}

TEST_F(SignedEnvelopeTest, ReadsNullOptionalMembersAsAbsent) {
  json::Value tree = sign(std::nullopt, {}).to_json();
  tree.as_object().add("expires_at", json::Value());
  tree.as_object().add("previous_hash", json::Value());
  auto read = parse(json::write_compact(tree));
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(read->expires_at, std::nullopt);
  EXPECT_EQ(read->previous_hash, std::nullopt);
  EXPECT_EQ(verify_error(*read, key_.verifying_key(), kCreatedAt, {}), "verified");
}

std::string upper_case(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

TEST_F(SignedEnvelopeTest, ReformattedFileStillVerifies) {
  const json::Value written = sign().to_json();
  const struct {
    const char* label;
    std::function<void(json::Value&)> change;
  } cases[] = {
      {"unchanged", [](json::Value&) {}},
      {"members reversed",
       [](json::Value& v) {
         auto& members = v.as_object().members();
         std::reverse(members.begin(), members.end());
         auto& payload = member(v, "payload").as_object().members();
         std::reverse(payload.begin(), payload.end());
       }},
      {"upper-case UUIDs",
       [](json::Value& v) {
         for (const char* name : {"envelope_id", "key_id"}) {
           json::Value& id = member(v, name);
           id = json::Value(upper_case(id.as_string()));
         }
       }},
      {"numeric offset",
       [](json::Value& v) {
         member(v, "created_at") = json::Value("2026-01-02T05:04:05+02:00");
         member(v, "expires_at") = json::Value("2026-01-02T03:34:05.000-00:30");
       }},
      {"unknown members",
       [](json::Value& v) {
         v.as_object().add("comment", json::Value("added later"));
         member(v, "payload").as_object().add("ignored", json::Value(true));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    json::Value tree = written;
    c.change(tree);
    for (const std::string& text : {json::write_compact(tree), json::write_pretty(tree)}) {
      auto read = parse(text);
      ASSERT_TRUE(read.has_value()) << read.error().message();
      EXPECT_EQ(verify_error(*read, key_.verifying_key(), kCreatedAt), "verified") << text;
    }
  }
}

TEST_F(SignedEnvelopeTest, ReadingReportsMissingRepeatedAndMalformedMembers) {
  const NoteEnvelope envelope = sign(std::nullopt, {});
  const std::string id = envelope.envelope_id.to_string();
  const std::string signature = envelope.signature.to_hex();
  const std::string head =
      R"({"format_version":1,"envelope_id":")" + id +
      R"(","key_id":"44444444-4444-4444-8444-444444444444","created_at":"2026-01-02T03:04:05Z",)";
  // Members after the head start at column 158.
  ASSERT_EQ(head.size(), 157u);
  const std::string payload = R"("payload":{"text":"hello","count":3})";
  const struct {
    const char* label;
    std::string text;
    std::string message;
  } cases[] = {
      {"no signature", head + payload + "}", "missing field `signature` at line 1 column 1"},
      {"no payload", head + R"("signature":")" + signature + R"("})",
       "missing field `payload` at line 1 column 1"},
      {"repeated key id",
       head + R"("key_id":"44444444-4444-4444-8444-444444444444",)" + payload +
           R"(,"signature":")" + signature + R"("})",
       "duplicate field `key_id` at line 1 column 158"},
      {"associated data null",
       head + R"("associated_data":null,)" + payload + R"(,"signature":")" + signature + R"("})",
       "invalid type: null, expected a sequence at line 1 column 176"},
      {"payload malformed",
       head + R"("payload":{"text":"hello"},"signature":")" + signature + R"("})",
       "missing field `count` at line 1 column 168"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto read = parse(c.text);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message(), c.message);
  }
}

// The format version reads as any 16-bit number, which verify() refuses
// first unless it is 1; one past either end is the reader's fault.
TEST_F(SignedEnvelopeTest, FormatVersionTakesTheWholeRangeAndNothingPast) {
  const std::string text = json::write_compact(sign(std::nullopt, {}).to_json());
  ASSERT_TRUE(text.starts_with(R"({"format_version":1,)"));
  const struct {
    const char* version;
    std::string outcome;  // the reader's message, or verify()'s
  } cases[] = {
      {"0", "unsupported contract version: 0 (supported 1..=1)"},
      {"65535", "unsupported contract version: 65535 (supported 1..=1)"},
      {"-1", "invalid value: integer `-1`, expected u16 at line 1 column 19"},
      {"65536", "invalid value: integer `65536`, expected u16 at line 1 column 19"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    std::string changed = text;
    changed.replace(std::string_view(R"({"format_version":)").size(), 1, c.version);
    auto read = parse(changed);
    if (!read) {
      EXPECT_EQ(read.error().message(), c.outcome);
      continue;
    }
    EXPECT_EQ(verify_error(*read, key_.verifying_key(), kCreatedAt, {}), c.outcome);
  }
}

}  // namespace
}  // namespace tessil_crypto
