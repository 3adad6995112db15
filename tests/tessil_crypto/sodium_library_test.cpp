#include "sodium_library.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>

namespace tessil_crypto {
namespace {

TEST(SodiumLibraryTest, LoadsOnceAndKeepsTheLibrary) {
  const auto first = load_sodium();
  ASSERT_TRUE(first.has_value()) << first.error().message();
  EXPECT_EQ(load_sodium(), first);
  EXPECT_EQ(loaded_sodium(), *first);
  EXPECT_EQ(&sodium(), *first);
}

TEST(SodiumLibraryTest, AMissingLibraryIsAnErrorThatNamesItsPackage) {
  const auto library = open_sodium_library("libsodium-absent.so.23");
  ASSERT_FALSE(library.has_value());
  EXPECT_EQ(library.error().kind(), tessil_error::CoreErrorKind::LibraryUnavailable);
  EXPECT_EQ(library.error().message(),
            "cannot use libsodium-absent.so.23: libsodium-absent.so.23: cannot open shared object "
            "file: No such file or directory (on Debian, install the package libsodium23)");
}

// The loader names a missing function after the file it found, whose path
// depends on the platform.
TEST(SodiumLibraryTest, ALibraryWithoutItsFunctionsIsAnError) {
  const auto library = open_sodium_library("libargon2.so.1");
  ASSERT_FALSE(library.has_value());
  const std::string text = library.error().message();
  EXPECT_TRUE(text.starts_with("cannot use libargon2.so.1: ")) << text;
  EXPECT_TRUE(text.ends_with(
      "libargon2.so.1: undefined symbol: sodium_init (on Debian, install the package libsodium23)"))
      << text;
}

// The loaded functions are the library's own: the same keys and signatures
// as the functions the test links directly.
TEST(SodiumLibraryTest, SignsLikeTheLinkedLibrary) {
  ASSERT_GE(sodium_init(), 0);
  const auto loaded = load_sodium();
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
  const SodiumLibrary& library = **loaded;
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
  const auto loaded = load_sodium();
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
  const SodiumLibrary& library = **loaded;
  std::array<std::uint8_t, 64> buffer{};
  library.random_bytes(buffer.data(), buffer.size());
  EXPECT_NE(buffer, (std::array<std::uint8_t, 64>{}));
  library.memzero(buffer.data(), buffer.size());
  EXPECT_EQ(buffer, (std::array<std::uint8_t, 64>{}));
}

}  // namespace
}  // namespace tessil_crypto
