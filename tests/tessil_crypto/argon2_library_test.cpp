/*
 * Checks the loader for the Argon2 library. The first call's outcome is stored and returned by
 * reference on every later call. Hashes from the loaded function match the directly linked
 * argon2id_hash_raw for equal inputs, and the loaded error texts match the linked library's.
 */
#include "argon2_library.hpp"

#include <argon2.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessil_crypto {
namespace {

// Comparing addresses shows each call hands back the same stored result rather than loading again.
TEST(Argon2LibraryTest, LoadsOnceAndKeepsTheOutcome) {
  const auto& first = argon2_library();
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(&argon2_library(), &first);
}

// The loaded functions are the library's own: the same key and the same
// texts as the functions the test links directly.
TEST(Argon2LibraryTest, HashesLikeTheLinkedLibrary) {
  const auto& library = argon2_library();
  ASSERT_TRUE(library.has_value()) << library.error();
  constexpr std::string_view kPassphrase = "correct horse battery staple";
  const std::array<std::uint8_t, 8> salt{1, 2, 3, 4, 5, 6, 7, 8};
  std::array<std::uint8_t, 32> loaded{};
  std::array<std::uint8_t, 32> linked{};
  // Arguments follow argon2id_hash_raw: 2 passes, 19456 KiB of memory and 1 lane, then passphrase,
  // salt and the 32-byte output buffer.
  ASSERT_EQ(library->hash_raw(2, 19456, 1, kPassphrase.data(), kPassphrase.size(), salt.data(),
                              salt.size(), loaded.data(), loaded.size()),
            ARGON2_OK);
  ASSERT_EQ(argon2id_hash_raw(2, 19456, 1, kPassphrase.data(), kPassphrase.size(), salt.data(),
                              salt.size(), linked.data(), linked.size()),
            ARGON2_OK);
  EXPECT_EQ(loaded, linked);
}

TEST(Argon2LibraryTest, GivesTheLibrarysErrorTexts) {
  const auto& library = argon2_library();
  ASSERT_TRUE(library.has_value()) << library.error();
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {ARGON2_SALT_TOO_SHORT, "Salt is too short"},
      {ARGON2_PWD_TOO_LONG, "Password is too long"},
      {ARGON2_MEMORY_ALLOCATION_ERROR, "Memory allocation error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(std::string(library->error_message(c.code)), c.text);
    EXPECT_EQ(std::string(library->error_message(c.code)), argon2_error_message(c.code));
  }
}

}  // namespace
}  // namespace tessil_crypto
