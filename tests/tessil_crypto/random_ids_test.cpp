#include "tessil_crypto/random_ids.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tessil_crypto {
namespace {

using tessil_contracts::TenantId;

TEST(RandomIdSourceTest, MakesDistinctVersion4Uuids) {
  auto ids = RandomIdSource::create();
  ASSERT_TRUE(ids.has_value()) << ids.error().message();
  std::set<TenantId> seen;
  for (int i = 0; i < 64; ++i) {
    const TenantId id = ids->next<TenantId>();
    const std::string text = id.to_string();
    SCOPED_TRACE(text);
    ASSERT_EQ(text.size(), 36u);
    EXPECT_EQ(text[14], '4');                      // version 4
    EXPECT_EQ(id.uuid().bytes()[8] & 0xC0, 0x80);  // RFC 4122 variant
    EXPECT_TRUE(seen.insert(id).second);
  }
}

// The pool is refilled many times over, in fetches of growing size.
TEST(RandomIdSourceTest, StaysDistinctAcrossManyRefills) {
  auto ids = RandomIdSource::create();
  ASSERT_TRUE(ids.has_value()) << ids.error().message();
  std::set<TenantId> seen;
  for (int i = 0; i < 2000; ++i) {
    const TenantId id = ids->next<TenantId>();
    SCOPED_TRACE(i);
    EXPECT_EQ(id.to_string()[14], '4');
    EXPECT_EQ(id.uuid().bytes()[8] & 0xC0, 0x80);
    ASSERT_TRUE(seen.insert(id).second);
  }
}

}  // namespace
}  // namespace tessil_crypto
