#include "sodium_library.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <cstdint>

namespace tessil_crypto {
namespace {

TEST(SodiumLibraryTest, LoadsOnceAndKeepsTheLibrary) {
  const SodiumLibrary& first = sodium();
  EXPECT_EQ(&sodium(), &first);
}

// The loaded functions are the library's own: the same keys and signatures
// as the functions the test links directly.
TEST(SodiumLibraryTest, SignsLikeTheLinkedLibrary) {
  ASSERT_GE(sodium_init(), 0);
  const SodiumLibrary& library = sodium();
  std::array<std::uint8_t, 32> seed{};
  for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<std::uint8_t>(i);
  std::array<std::uint8_t, 32> loaded_public{};
  std::array<std::uint8_t, 64> loaded_secret{};
  std::array<std::uint8_t, 32> linked_public{};
  std::array<std::uint8_t, 64> linked_secret{};
  library.sign_seed_keypair(loaded_public.data(), loaded_secret.data(), seed.data());
  crypto_sign_seed_keypair(linked_public.data(), linked_secret.data(), seed.data());
  EXPECT_EQ(loaded_public, linked_public);
  EXPECT_EQ(loaded_secret, linked_secret);

  const std::array<std::uint8_t, 3> message{'a', 'b', 'c'};
  std::array<std::uint8_t, 64> loaded_signature{};
  std::array<std::uint8_t, 64> linked_signature{};
  library.sign_detached(loaded_signature.data(), nullptr, message.data(), message.size(),
                        loaded_secret.data());
  crypto_sign_detached(linked_signature.data(), nullptr, message.data(), message.size(),
                       linked_secret.data());
  EXPECT_EQ(loaded_signature, linked_signature);
  EXPECT_EQ(library.sign_verify_detached(loaded_signature.data(), message.data(), message.size(),
                                         loaded_public.data()),
            0);
}

TEST(SodiumLibraryTest, FillsAndWipesBuffers) {
  const SodiumLibrary& library = sodium();
  std::array<std::uint8_t, 64> buffer{};
  library.random_bytes(buffer.data(), buffer.size());
  EXPECT_NE(buffer, (std::array<std::uint8_t, 64>{}));
  library.memzero(buffer.data(), buffer.size());
  EXPECT_EQ(buffer, (std::array<std::uint8_t, 64>{}));
}

}  // namespace
}  // namespace tessil_crypto
