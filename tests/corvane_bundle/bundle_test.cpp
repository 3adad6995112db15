#include "corvane_bundle/bundle.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "json/document.hpp"
#include "json/writer.hpp"
#include "tessil_crypto/canonical.hpp"
#include "test_support/fixed_ids.hpp"
#include "test_support/tamper_matrix.hpp"
#include "test_support/template_builder.hpp"

namespace corvane_bundle {
namespace {

using corvane_contracts::TemplateStatus;
using corvane_contracts::WorkflowTemplate;
using tessil_contracts::KeyId;
using tessil_contracts::Timestamp;
using tessil_crypto::SigningKey;

const Timestamp kCreatedAt = Timestamp::from_unix(1767323045, 0);  // 2026-01-02T03:04:05Z
const Timestamp kExpiresAt = kCreatedAt.saturating_add_seconds(3600);
const std::string kTampered = "bundle signature invalid or bundle tampered";

SigningKey key_from(std::uint8_t fill) {
  std::array<std::uint8_t, 32> seed{};
  seed.fill(fill);
  return SigningKey::from_bytes(seed).value();
}

WorkflowTemplate two_step_template() {
  const std::string text = test_support::TemplateBuilder().step(1).step(2).edge(1, 2).json();
  auto document = json::Document::parse(text);
  EXPECT_TRUE(document.has_value()) << document.error().message();
  auto read = corvane_contracts::read_workflow_template(document->root());
  EXPECT_TRUE(read.has_value()) << read.error().message();
  return std::move(read).value();
}

json::Result<TemplateBundle> parse(const std::string& text) {
  auto document = json::Document::parse(text);
  if (!document) return std::unexpected(document.error());
  return read_template_bundle(document->root());
}

class BundleTest : public ::testing::Test {
 protected:
  TemplateBundle seal_template(std::optional<Timestamp> expires_at = std::nullopt) {
    auto bundle = seal(template_, key_, key_id_, kCreatedAt, expires_at, ids_);
    EXPECT_TRUE(bundle.has_value()) << bundle.error().message();
    return std::move(bundle).value();
  }

  std::string open_error(TemplateBundle bundle, Timestamp now = kCreatedAt) const {
    auto opened = open(std::move(bundle), key_.verifying_key(), now);
    return opened ? "opened" : opened.error().message();
  }

  const SigningKey key_ = key_from(1);
  const SigningKey other_key_ = key_from(2);
  const KeyId key_id_ = KeyId::parse("55555555-5555-4555-8555-555555555555").value();
  const WorkflowTemplate template_ = two_step_template();
  test_support::CountingIdSource ids_;
};

TEST_F(BundleTest, SealedBundleOpensToTheSameTemplate) {
  const TemplateBundle bundle = seal_template(kExpiresAt);
  EXPECT_EQ(bundle.format_version, 1);
  EXPECT_EQ(bundle.envelope_id.to_string(), "00000000-0000-4000-8000-000000000001");
  EXPECT_EQ(bundle.key_id, key_id_);
  EXPECT_EQ(bundle.created_at, kCreatedAt);
  EXPECT_EQ(bundle.expires_at, kExpiresAt);
  EXPECT_EQ(bundle.associated_data, std::vector<std::string>{"corvane/template-bundle/v1"});
  EXPECT_EQ(bundle.previous_hash, std::nullopt);
  auto opened = open(bundle, key_.verifying_key(), kCreatedAt);
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  EXPECT_EQ(*opened, template_);
}

TEST_F(BundleTest, SealRefusesEveryStatusButPublished) {
  const struct {
    TemplateStatus status;
    std::string message;
  } cases[] = {
      {TemplateStatus::Draft, "only published templates may be bundled (status Draft)"},
      {TemplateStatus::Testing, "only published templates may be bundled (status Testing)"},
      {TemplateStatus::AwaitingApproval,
       "only published templates may be bundled (status AwaitingApproval)"},
      {TemplateStatus::Deprecated, "only published templates may be bundled (status Deprecated)"},
      {TemplateStatus::Revoked, "only published templates may be bundled (status Revoked)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    WorkflowTemplate unpublished = template_;
    unpublished.status = c.status;
    auto bundle = seal(std::move(unpublished), key_, key_id_, kCreatedAt, std::nullopt, ids_);
    ASSERT_FALSE(bundle.has_value());
    EXPECT_EQ(bundle.error().kind(), BundleErrorKind::NotPublished);
    EXPECT_EQ(bundle.error().message(), c.message);
  }
}

TEST_F(BundleTest, TwoSealsOfOneTemplateDiffer) {
  const TemplateBundle first = seal_template();
  const TemplateBundle second = seal_template();
  EXPECT_NE(first.envelope_id, second.envelope_id);
  EXPECT_NE(first.signature, second.signature);
}

// A bundle signed correctly, but for the given purpose texts.
TemplateBundle signed_for(const WorkflowTemplate& workflow_template, const SigningKey& key,
                          std::vector<std::string> associated_data) {
  test_support::CountingIdSource ids;
  auto bundle = TemplateBundle::sign(workflow_template, ids.next<KeyId>(), key, kCreatedAt,
                                     std::nullopt, std::move(associated_data), std::nullopt, ids);
  EXPECT_TRUE(bundle.has_value()) << bundle.error().message();
  return std::move(bundle).value();
}

TEST_F(BundleTest, OpenHidesWhichCheckRefusedTheBundle) {
  const TemplateBundle sealed = seal_template(kExpiresAt);
  auto foreign_sealed = seal(template_, other_key_, key_id_, kCreatedAt, kExpiresAt, ids_);
  ASSERT_TRUE(foreign_sealed.has_value()) << foreign_sealed.error().message();
  const TemplateBundle& foreign = *foreign_sealed;
  const struct {
    const char* label;
    std::function<TemplateBundle()> make;
    Timestamp now;
  } cases[] = {
      {"sealed by another publisher", [&] { return foreign; }, kCreatedAt},
      {"another publisher, also expired", [&] { return foreign; }, Timestamp::max()},
      {"step renamed after sealing",
       [&] {
         TemplateBundle bundle = sealed;
         bundle.payload.steps[0].name = "renamed";
         return bundle;
       },
       kCreatedAt},
      {"status changed after sealing",
       [&] {
         TemplateBundle bundle = sealed;
         bundle.payload.status = TemplateStatus::Revoked;
         return bundle;
       },
       kCreatedAt},
      {"format version 2",
       [&] {
         TemplateBundle bundle = sealed;
         bundle.format_version = 2;
         return bundle;
       },
       kCreatedAt},
      {"a second context text",
       [&] {
         return signed_for(template_, key_, {"corvane/template-bundle/v1", "extra"});
       },
       kCreatedAt},
      {"another context",
       [&] { return signed_for(template_, key_, {"corvane/template-bundle/v2"}); }, kCreatedAt},
      {"no context", [&] { return signed_for(template_, key_, {}); }, kCreatedAt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto opened = open(c.make(), key_.verifying_key(), c.now);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().kind(), BundleErrorKind::SignatureInvalid);
    EXPECT_EQ(opened.error().message(), kTampered);
  }
}

TEST_F(BundleTest, ExpiresOnlyAfterItsExpiryInstant) {
  const struct {
    const char* label;
    std::optional<Timestamp> expires_at;
    Timestamp now;
    std::string outcome;
  } cases[] = {
      {"before expiry", kExpiresAt, kCreatedAt, "opened"},
      {"at the expiry instant", kExpiresAt, kExpiresAt, "opened"},
      {"a second after", kExpiresAt, kExpiresAt.saturating_add_seconds(1),
       "bundle expired at 2026-01-02T04:04:05Z"},
      {"no expiry", std::nullopt, Timestamp::max(), "opened"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(open_error(seal_template(c.expires_at), c.now), c.outcome);
  }
}

// The keys of a trust store, in their order: the first whose signature check
// passes opens the bundle, and a key that verifies an expired bundle ends the
// search with the expiry.
TEST_F(BundleTest, OpensWithTheFirstOfSeveralKeysThatVerifies) {
  const SigningKey third_key = key_from(3);
  const struct {
    const char* label;
    std::vector<tessil_crypto::VerifyingKey> keys;
    Timestamp now;
    std::string outcome;  // the key's position, or the error
  } cases[] = {
      {"the only key", {key_.verifying_key()}, kCreatedAt, "0"},
      {"after another", {other_key_.verifying_key(), key_.verifying_key()}, kCreatedAt, "1"},
      {"before another", {key_.verifying_key(), other_key_.verifying_key()}, kCreatedAt, "0"},
      {"listed twice", {other_key_.verifying_key(), key_.verifying_key(), key_.verifying_key()},
       kCreatedAt, "1"},
      {"none of two", {other_key_.verifying_key(), third_key.verifying_key()}, kCreatedAt,
       kTampered},
      {"no keys", {}, kCreatedAt, kTampered},
      {"expired, after another", {other_key_.verifying_key(), key_.verifying_key()},
       kExpiresAt.saturating_add_seconds(1), "bundle expired at 2026-01-02T04:04:05Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto opened = open_with_any(seal_template(kExpiresAt), c.keys, c.now);
    EXPECT_EQ(opened ? std::to_string(opened->key_index) : opened.error().message(), c.outcome);
    if (opened) {
      EXPECT_EQ(opened->workflow_template, template_);
    }
  }
}

TEST_F(BundleTest, FileFormOpensAfterReadingBack) {
  const std::string text = json::write_pretty(seal_template(kExpiresAt).to_json());
  auto read = parse(text);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  auto opened = open(std::move(*read), key_.verifying_key(), kCreatedAt);
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  EXPECT_EQ(*opened, template_);
}

TEST_F(BundleTest, EditedFileIsTampered) {
  std::string text = json::write_pretty(seal_template().to_json());
  const std::string from = R"("name": "step 2")";
  const auto at = text.find(from);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, from.size(), R"("name": "step 3")");
  auto read = parse(text);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(open_error(std::move(*read)), kTampered);
}

TEST_F(BundleTest, ReadingReportsFaultsOfEnvelopeAndTemplate) {
  std::string broken_template = json::write_compact(seal_template().to_json());
  const std::string from = R"("status":"published")";
  const auto at = broken_template.find(from);
  ASSERT_NE(at, std::string::npos);
  broken_template.replace(at, from.size(), R"("status":"final")");
  const struct {
    const char* label;
    std::string text;
    std::string message;
  } cases[] = {
      {"a plain template", test_support::TemplateBuilder().json(),
       "missing field `format_version` at line 1 column 1"},
      {"unknown template status", broken_template,
       "unknown variant `final`, expected one of `draft`, `testing`, `awaiting_approval`, "
       "`published`, `deprecated`, `revoked` at line 1 column " +
           std::to_string(at + 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto read = parse(c.text);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message(), c.message);
  }
}

std::string canonical_text(const TemplateBundle& bundle) {
  auto canonical = tessil_crypto::to_canonical_json(bundle.to_json());
  EXPECT_TRUE(canonical.has_value()) << canonical.error().message();
  return canonical.value_or("");
}

// Every bit of every key and value of a sealed bundle, flipped one at a time:
// what still reads must either mean the same bundle (upper-case hex digits,
// say) and open, or be refused as tampered. Nothing else is reported, not even
// an expiry, which is checked only after the signature.
TEST_F(BundleTest, EverySingleBitChangeIsRefusedOrMeansTheSameBundle) {
  const TemplateBundle sealed = seal_template(kExpiresAt);
  const std::string canonical = canonical_text(sealed);
  test_support::TamperTally tally;
  const std::size_t flips =
      test_support::for_each_bit_flip(canonical, [&](const test_support::BitFlip& flip) {
        auto read = parse(flip.text);
        if (!tally.readable(read, flip)) return;
        const bool same = canonical_text(*read) == canonical;
        auto opened = open(std::move(*read), key_.verifying_key(), kExpiresAt);
        if (same) {
          ++tally.same_meaning;
          EXPECT_TRUE(opened.has_value()) << flip.label() << ": " << opened.error().message();
          return;
        }
        ++tally.refused;
        ASSERT_FALSE(opened.has_value()) << flip.label();
        EXPECT_EQ(opened.error().kind(), BundleErrorKind::SignatureInvalid) << flip.label();
        EXPECT_EQ(opened.error().message(), kTampered) << flip.label();
      });
  // Same meaning: hex digits and the RFC 3339 "T" and "Z" in the other case,
  // and a renamed key of a member holding its default (the reader then ignores
  // the key and supplies the same default).
  EXPECT_EQ(flips, 7536u);
  EXPECT_EQ(tally.total(), flips);
  EXPECT_EQ(tally.unreadable, 5013u);
  EXPECT_EQ(tally.same_meaning, 338u);
  EXPECT_EQ(tally.refused, 2185u);
}

TEST_F(BundleTest, ReformattedBundleStillOpens) {
  const std::string canonical = canonical_text(seal_template(kExpiresAt));
  const auto forms = test_support::reformattings(canonical);
  ASSERT_EQ(forms.size(), 4u);
  for (const auto& [label, text] : forms) {
    SCOPED_TRACE(label);
    ASSERT_NE(text, canonical);
    auto read = parse(text);
    ASSERT_TRUE(read.has_value()) << read.error().message();
    EXPECT_EQ(canonical_text(*read), canonical);
    EXPECT_EQ(open_error(std::move(*read)), "opened");
  }
}

}  // namespace
}  // namespace corvane_bundle
