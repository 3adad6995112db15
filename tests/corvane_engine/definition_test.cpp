/*
 * Exercises load_definition across its two sources, a plain template and a signed bundle, and its
 * two modes. The fixture builds a fresh policy client from the compiled-in ruleset for every load
 * and seals templates under a fixed publisher key. One counting id source, shared across the
 * fixture's calls, numbers ids in call order. The tests show that development mode takes plain
 * templates whatever their status, that both modes take a valid bundle, and that a refusal is
 * reported by its full message.
 */
#include "corvane_engine/definition.hpp"

#include <gtest/gtest.h>

#include "corvane_engine/ruleset_policy_client.hpp"
#include "test_support/fixed_ids.hpp"
#include "test_support/template_reader.hpp"
#include "test_support/test_keys.hpp"

namespace corvane_engine {
namespace {

using test_support::TemplateBuilder;
using tessil_contracts::Timestamp;

// This is the fixed instant for loading, sealing and expiry alike, so an expiry is judged only
// against this value.
const Timestamp kNow = Timestamp::from_unix(1772600767, 0);

class DefinitionTest : public ::testing::Test {
 protected:
  // Each call builds a new client because load_definition takes ownership through the unique_ptr,
  // so a client cannot be shared between two loads.
  std::unique_ptr<const PolicyClient> client() {
    auto built = RulesetPolicyClient::builtin(kNow, ids_);
    EXPECT_TRUE(built.has_value());
    return std::make_unique<RulesetPolicyClient>(std::move(*built));
  }

  // The builder's template sealed by the RFC 8032 test 1 key.
  SignedTemplateBundle bundle(const TemplateBuilder& builder,
                              std::optional<Timestamp> expires_at = std::nullopt,
                              std::string_view opener_seed = test_support::kRfc8032Test1Seed) {
    // The publisher always signs with the test 1 seed. opener_seed only chooses the verifying key
    // the bundle is opened with, so passing any other seed yields a bundle whose signature fails
    // for its reader.
    const auto publisher = test_support::signing_key(test_support::kRfc8032Test1Seed);
    auto sealed = corvane_bundle::seal(test_support::read_template(builder), publisher,
                                       ids_.next<tessil_contracts::KeyId>(),
                                       kNow.saturating_add_seconds(-3600), expires_at, ids_);
    EXPECT_TRUE(sealed.has_value());
    return SignedTemplateBundle{std::move(*sealed),
                                {test_support::signing_key(opener_seed).verifying_key()}};
  }

  test_support::CountingIdSource ids_;
};

TEST_F(DefinitionTest, LoadsPlainTemplatesOfAnyStatusInDevelopment) {
  auto definition =
      load_definition(test_support::read_template(TemplateBuilder().status("draft").step(1)),
                      LoadMode::Development, client(), kNow);
  ASSERT_TRUE(definition.has_value()) << definition.error().message();
  EXPECT_EQ(definition->workflow_template().status, corvane_contracts::TemplateStatus::Draft);
}

TEST_F(DefinitionTest, LoadsAValidBundleInEitherMode) {
  for (LoadMode mode : {LoadMode::Development, LoadMode::Production}) {
    auto definition = load_definition(bundle(TemplateBuilder().step(1)), mode, client(), kNow);
    ASSERT_TRUE(definition.has_value()) << definition.error().message();
    EXPECT_EQ(definition->workflow_template().steps.size(), 1u);
  }
}

TEST_F(DefinitionTest, RefusesWhatItCannotTrustOrRun) {
  // The two steps point at each other, so the validator finds no start step, as the "found 0"
  // message of the bundle case records.
  const TemplateBuilder cycle = TemplateBuilder().step(1).step(2).edge(1, 2).edge(2, 1);
  // This is one second before kNow, so a bundle given this expiry is already expired when it is
  // loaded.
  const Timestamp expiry = kNow.saturating_add_seconds(-1);
  const struct {
    const char* label;
    DefinitionSource source;
    LoadMode mode;
    std::string error;
  } cases[] = {
      // Refused before validation: the template would fail that too.
      {"plain template in production", test_support::read_template(cycle), LoadMode::Production,
       "bundle rejected: production mode accepts only signed bundles"},
      {"bundle of another publisher",
       bundle(TemplateBuilder().step(1), std::nullopt, test_support::kRfc8032Test2Seed),
       LoadMode::Production, "bundle rejected: bundle signature invalid or bundle tampered"},
      {"expired bundle", bundle(TemplateBuilder().step(1), expiry), LoadMode::Production,
       "bundle rejected: bundle expired at " + expiry.to_rfc3339()},
      {"bundle whose template breaks a graph rule", bundle(cycle), LoadMode::Production,
       "definition invalid: expected exactly one start step, found 0"},
      {"plain template breaking a graph rule", test_support::read_template(TemplateBuilder()),
       LoadMode::Development, "definition invalid: no steps"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto definition = load_definition(c.source, c.mode, client(), kNow);
    ASSERT_FALSE(definition.has_value());
    // The message is compared whole, so both the kind prefix EngineError adds and the detail text
    // are fixed here. The expired case also embeds the expiry in RFC 3339 form.
    EXPECT_EQ(definition.error().message(), c.error);
  }
}

}  // namespace
}  // namespace corvane_engine
