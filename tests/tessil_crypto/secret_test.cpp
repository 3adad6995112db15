#include "tessil_crypto/secret.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tessil_crypto {
namespace {

TEST(SecretTest, WipeZeroesTheBuffer) {
  std::string text = "seed text";
  wipe(text);
  EXPECT_EQ(text, std::string(9, '\0'));
  std::array<std::uint8_t, 4> bytes = {1, 2, 3, 4};
  {
    const WipeOnExit wipe_bytes(bytes);
  }
  EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{}));
}

TEST(SecretTest, MovingFixedSecretBytesLeavesZerosBehind) {
  SecretBytes<4> first;
  first.bytes() = {1, 2, 3, 4};
  SecretBytes<4> second(std::move(first));
  EXPECT_EQ(second.bytes(), (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(first.bytes(), (std::array<std::uint8_t, 4>{}));

  SecretBytes<4> third;
  third.bytes() = {9, 9, 9, 9};
  third = std::move(second);
  EXPECT_EQ(third.bytes(), (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(second.bytes(), (std::array<std::uint8_t, 4>{}));
}

TEST(SecretTest, MovingDynamicSecretBytesLeavesThemEmpty) {
  SecretBytes<> first(3);
  EXPECT_EQ(first.bytes(), (std::vector<std::uint8_t>{0, 0, 0}));
  first.bytes() = {5, 6, 7};
  SecretBytes<> second(std::move(first));
  EXPECT_EQ(second.bytes(), (std::vector<std::uint8_t>{5, 6, 7}));
  EXPECT_TRUE(first.bytes().empty());

  SecretBytes<> third(1);
  third = std::move(second);
  EXPECT_EQ(third.bytes(), (std::vector<std::uint8_t>{5, 6, 7}));
  EXPECT_TRUE(second.bytes().empty());
}

}  // namespace
}  // namespace tessil_crypto
