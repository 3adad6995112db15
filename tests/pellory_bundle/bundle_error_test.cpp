#include "pellory_bundle/bundle_error.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pellory_bundle {
namespace {

using tessil_policy::PolicyRulesetError;

TEST(BundleErrorTest, ShowsTheInnerErrorInsideItsOwnText) {
  const struct {
    BundleError error;
    BundleErrorKind kind;
    std::string message;
  } cases[] = {
      {BundleError::invalid_ruleset(PolicyRulesetError::duplicate_rule_id("a")),
       BundleErrorKind::InvalidRuleset,
       "ruleset failed structural validation: duplicate rule_id \"a\" — rule ids must be unique "
       "within a ruleset"},
      {BundleError::untrusted_key(), BundleErrorKind::UntrustedKey,
       "bundle is signed by an untrusted key, or a key whose status no longer verifies"},
      {BundleError::envelope_invalid("signature verification failed"),
       BundleErrorKind::EnvelopeInvalid,
       "envelope verification failed: signature verification failed"},
      {BundleError::payload_encoding("canonical serialization failed: floating point"),
       BundleErrorKind::PayloadEncoding,
       "bundle payload could not be canonically encoded: canonical serialization failed: "
       "floating point"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(c.error.kind(), c.kind);
    EXPECT_EQ(c.error.message(), c.message);
  }
}

TEST(BundleErrorTest, KeepsTheRulesetErrorOfAnInvalidRuleset) {
  const BundleError invalid = BundleError::invalid_ruleset(PolicyRulesetError::zero_decision_ttl());
  ASSERT_NE(invalid.ruleset_error(), nullptr);
  EXPECT_EQ(*invalid.ruleset_error(), PolicyRulesetError::zero_decision_ttl());
  EXPECT_EQ(BundleError::untrusted_key().ruleset_error(), nullptr);
  EXPECT_EQ(BundleError::envelope_invalid("x").ruleset_error(), nullptr);
}

}  // namespace
}  // namespace pellory_bundle
