/*
 * Checks that read_clock returns a time cut to a whole second, with no fraction in its RFC 3339
 * form, and later than the start of 2024.
 */
#include "clock.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvanectl {
namespace {

using tessil_contracts::Timestamp;

TEST(ClockTest, ReadsTheTimeOnAWholeSecond) {
  const Timestamp now = read_clock();
  EXPECT_EQ(now.nanos(), 0u);
  EXPECT_EQ(now.to_rfc3339().find('.'), std::string::npos);
  auto past = Timestamp::from_str("2024-01-01T00:00:00Z");
  ASSERT_TRUE(past.has_value()) << past.error().message();
  EXPECT_TRUE(now.is_after(*past));
}

}  // namespace
}  // namespace corvanectl
