#include "pellory_bundle/trust_store.hpp"

#include <gtest/gtest.h>

#include "test_support/test_keys.hpp"

namespace pellory_bundle {
namespace {

using tessil_contracts::KeyId;
using tessil_crypto::KeyStatus;

const KeyId kFirstId = KeyId::parse("a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d").value();
const KeyId kSecondId = KeyId::parse("f0e1d2c3-b4a5-4968-8776-655443322110").value();

TEST(TrustStoreTest, StartsEmpty) {
  const TrustStore store;
  EXPECT_EQ(store.size(), 0u);
  EXPECT_EQ(store.find(kFirstId), nullptr);
}

TEST(TrustStoreTest, FindsEachKeyUnderItsOwnId) {
  const auto first = test_support::signing_key(test_support::kRfc8032Test1Seed).verifying_key();
  const auto second = test_support::signing_key(test_support::kRfc8032Test2Seed).verifying_key();
  TrustStore store;
  store.trust_key(kFirstId, first, KeyStatus::Active);
  store.trust_key(kSecondId, second, KeyStatus::Deprecated);

  EXPECT_EQ(store.size(), 2u);
  const TrustStore::Entry* found = store.find(kSecondId);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->key, second);
  EXPECT_EQ(found->status, KeyStatus::Deprecated);
  EXPECT_EQ(store.find(KeyId::parse("00000000-0000-4000-8000-000000000001").value()), nullptr);
}

TEST(TrustStoreTest, TrustingAnIdAgainKeepsOnlyTheLaterKeyAndStatus) {
  const auto first = test_support::signing_key(test_support::kRfc8032Test1Seed).verifying_key();
  const auto second = test_support::signing_key(test_support::kRfc8032Test2Seed).verifying_key();
  TrustStore store;
  store.trust_key(kFirstId, first, KeyStatus::Active);
  store.trust_key(kFirstId, second, KeyStatus::Revoked);

  EXPECT_EQ(store.size(), 1u);
  const TrustStore::Entry* found = store.find(kFirstId);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->key, second);
  EXPECT_EQ(found->status, KeyStatus::Revoked);
}

TEST(TrustStoreTest, OnlyActiveRotatingAndDeprecatedKeysVerify) {
  const struct {
    KeyStatus status;
    bool verifies;
  } cases[] = {
      {KeyStatus::Active, true},   {KeyStatus::Rotating, true},     {KeyStatus::Deprecated, true},
      {KeyStatus::Revoked, false}, {KeyStatus::Compromised, false}, {KeyStatus::Destroyed, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.status));
    EXPECT_EQ(is_verifying_status(c.status), c.verifies);
  }
}

}  // namespace
}  // namespace pellory_bundle
