#include "hash_key.hpp"

#include <gtest/gtest.h>

namespace corvanectl {
namespace {

// Two draws of 128 random bits agree by chance once in 2^128.
TEST(HashKeyTest, DrawsAFreshKeyEachTime) {
  const auto first = draw_hash_key();
  const auto second = draw_hash_key();
  ASSERT_TRUE(first.has_value()) << first.error();
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_NE(*first, *second);
  EXPECT_NE(*first, tessil_contracts::UuidHashKey{});
}

}  // namespace
}  // namespace corvanectl
