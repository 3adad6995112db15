#pragma once
// Fixed Ed25519 keys for tests: the secret keys of RFC 8032 tests 1 and 2, so
// signatures and fingerprints are the same on every run.
// Include only from tests that link tessil_crypto.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "tessil_crypto/hex.hpp"
#include "tessil_crypto/keys.hpp"

namespace test_support {

inline constexpr std::string_view kRfc8032Test1Seed =
    "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
inline constexpr std::string_view kRfc8032Test2Seed =
    "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb";

// The signing key of a 64-digit hex seed.
inline tessil_crypto::SigningKey signing_key(std::string_view seed_hex) {
  std::array<std::uint8_t, 32> seed{};
  EXPECT_TRUE(tessil_crypto::decode_hex(seed_hex, seed).has_value()) << seed_hex;
  return tessil_crypto::SigningKey::from_bytes(seed).value();
}

}  // namespace test_support
