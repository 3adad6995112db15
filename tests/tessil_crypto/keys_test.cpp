/*
 * Checks Ed25519 keys against the RFC 8032 vectors and against chosen curve encodings. A
 * SigningKey comes from a 32-byte seed or from generate, signs messages and gives its
 * VerifyingKey. A VerifyingKey comes from 32 bytes or from hex text, verifies signatures and gives
 * a BLAKE3 fingerprint. from_bytes refuses encodings that are no curve point, from_hex checks
 * length and digits before that, and signer_from_hex also refuses keys outside the prime-order
 * group. Verification refuses small-order keys and unreduced S, so a key that from_bytes accepts
 * can still fail to verify any signature.
 */
#include "tessil_crypto/keys.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tessil_crypto/hex.hpp"

namespace tessil_crypto {
namespace {

// Every refused encoding gets this one message, whatever makes the bytes no point.
const std::string kBadPointMessage =
    "validation failed: invalid ed25519 public key: signature error: Cannot decompress Edwards "
    "point";

// Sized at half the digit count. A bad digit is recorded with EXPECT, since ASSERT cannot be used
// in a helper that returns a value.
std::vector<std::uint8_t> bytes_of(std::string_view hex) {
  std::vector<std::uint8_t> out(hex.size() / 2);
  EXPECT_TRUE(decode_hex(hex, out).has_value()) << hex;
  return out;
}

template <std::size_t N>
std::array<std::uint8_t, N> array_of(std::string_view hex) {
  // The digit count must be exactly 2N, so a vector of the wrong length fails the test here.
  std::array<std::uint8_t, N> out{};
  EXPECT_EQ(hex.size(), 2 * N);
  EXPECT_TRUE(decode_hex(hex, out).has_value()) << hex;
  return out;
}

// RFC 8032 section 7.1, TEST 1024 (a message of 1023 bytes).
constexpr std::string_view kTest1024Message =
    "08b8b2b733424243760fe426a4b54908632110a66c2f6591eabd3345e3e4eb98"
    "fa6e264bf09efe12ee50f8f54e9f77b1e355f6c50544e23fb1433ddf73be84d8"
    "79de7c0046dc4996d9e773f4bc9efe5738829adb26c81b37c93a1b270b20329d"
    "658675fc6ea534e0810a4432826bf58c941efb65d57a338bbd2e26640f89ffbc"
    "1a858efcb8550ee3a5e1998bd177e93a7363c344fe6b199ee5d02e82d522c4fe"
    "ba15452f80288a821a579116ec6dad2b3b310da903401aa62100ab5d1a36553e"
    "06203b33890cc9b832f79ef80560ccb9a39ce767967ed628c6ad573cb116dbef"
    "efd75499da96bd68a8a97b928a8bbc103b6621fcde2beca1231d206be6cd9ec7"
    "aff6f6c94fcd7204ed3455c68c83f4a41da4af2b74ef5c53f1d8ac70bdcb7ed1"
    "85ce81bd84359d44254d95629e9855a94a7c1958d1f8ada5d0532ed8a5aa3fb2"
    "d17ba70eb6248e594e1a2297acbbb39d502f1a8c6eb6f1ce22b3de1a1f40cc24"
    "554119a831a9aad6079cad88425de6bde1a9187ebb6092cf67bf2b13fd65f270"
    "88d78b7e883c8759d2c4f5c65adb7553878ad575f9fad878e80a0c9ba63bcbcc"
    "2732e69485bbc9c90bfbd62481d9089beccf80cfe2df16a2cf65bd92dd597b07"
    "07e0917af48bbb75fed413d238f5555a7a569d80c3414a8d0859dc65a46128ba"
    "b27af87a71314f318c782b23ebfe808b82b0ce26401d2e22f04d83d1255dc51a"
    "ddd3b75a2b1ae0784504df543af8969be3ea7082ff7fc9888c144da2af58429e"
    "c96031dbcad3dad9af0dcbaaaf268cb8fcffead94f3c7ca495e056a9b47acdb7"
    "51fb73e666c6c655ade8297297d07ad1ba5e43f1bca32301651339e22904cc8c"
    "42f58c30c04aafdb038dda0847dd988dcda6f3bfd15c4b4c4525004aa06eeff8"
    "ca61783aacec57fb3d1f92b0fe2fd1a85f6724517b65e614ad6808d6f6ee34df"
    "f7310fdc82aebfd904b01e1dc54b2927094b2db68d6f903b68401adebf5a7e08"
    "d78ff4ef5d63653a65040cf9bfd4aca7984a74d37145986780fc0b16ac451649"
    "de6188a7dbdf191f64b5fc5e2ab47b57f7f7276cd419c17a3ca8e1b939ae49e4"
    "88acba6b965610b5480109c8b17b80e1b7b750dfc7598d5d5011fd2dcc5600a3"
    "2ef5b52a1ecc820e308aa342721aac0943bf6686b64b2579376504ccc493d97e"
    "6aed3fb0f9cd71a43dd497f01f17c0e2cb3797aa2a2f256656168e6c496afc5f"
    "b93246f6b1116398a346f1a641f3b041e989f7914f90cc2c7fff357876e506b5"
    "0d334ba77c225bc307ba537152f3f1610e4eafe595f6d9d90d11faa933a15ef1"
    "369546868a7f3a45a96768d40fd9d03412c091c6315cf4fde7cb68606937380d"
    "b2eaaa707b4c4185c32eddcdd306705e4dc1ffc872eeee475a64dfac86aba41c"
    "0618983f8741c5ef68d3a101e8a3b8cac60c905c15fc910840b94c00a0b9d0";

// One row of RFC 8032 section 7.1 in hex: the 32-byte seed, the public key, the message (which may
// be empty) and the 64-byte signature.
struct Rfc8032Vector {
  const char* label;
  std::string_view seed;
  std::string_view public_key;
  std::string_view message;
  std::string_view signature;
};

// RFC 8032 section 7.1.
const Rfc8032Vector kVectors[] = {
    {"TEST 1", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b"
     "46bd25bf5f0595bbe24655141438e7a100b"},
    {"TEST 2", "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11"
     "d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"TEST 3", "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc"
     "6594a7c15e9716ed28dc027beceea1ec40a"},
    {"TEST 1024", "f5e5767cf153319517630f226876b86c8160cc583bc013744c6bf255f5cc0ee5",
     "278117fc144c72340f67d0f2316e8386ceffbf2b2428c9c51fef7c597f1d426e", kTest1024Message,
     "0aab4c900501b3e24d7cdf4663326a3a87df5e4843b2cbdb67cbf6e460fec350aa5371b1508f9f4528ecea23c436d"
     "94b5e8fcd4f681e30a6ac00a9704a188a03"},
};

// Reads a public key from 64 hex digits and records a failure if from_bytes refuses it.
VerifyingKey verifying_key_of(std::string_view hex) {
  auto key = VerifyingKey::from_bytes(array_of<32>(hex));
  EXPECT_TRUE(key.has_value()) << hex;
  return *key;
}

// Reduces verification to "verified" or the error message, so every outcome compares as one
// string.
std::string verify_result(const VerifyingKey& key, std::span<const std::uint8_t> message,
                          const Signature& signature) {
  auto verified = key.verify_bytes(message, signature);
  if (verified) return "verified";
  return verified.error().message();
}

// Ed25519 signing uses no randomness, so signing from the seed must reproduce the published
// signature byte for byte. The published signature must also verify under a key parsed from the
// published public key, not one derived from the seed.
TEST(KeysTest, AgreeWithRfc8032Vectors) {
  for (const auto& v : kVectors) {
    SCOPED_TRACE(v.label);
    const SigningKey signing_key = SigningKey::from_bytes(array_of<32>(v.seed)).value();
    const VerifyingKey verifying_key = signing_key.verifying_key();
    EXPECT_EQ(to_hex(verifying_key.bytes()), v.public_key);
    EXPECT_EQ(to_hex(signing_key.seed_bytes()), v.seed);

    const std::vector<std::uint8_t> message = bytes_of(v.message);
    const Signature signature = signing_key.sign(message);
    EXPECT_EQ(signature.to_hex(), v.signature);

    const Signature published = Signature::from_bytes(array_of<64>(v.signature));
    EXPECT_EQ(verify_result(verifying_key_of(v.public_key), message, published), "verified");
  }
}

// Two signatures of the same message by the same key must be equal. The key is TEST 2's seed.
TEST(KeysTest, SigningIsDeterministic) {
  const SigningKey key = SigningKey::from_bytes(array_of<32>(kVectors[1].seed)).value();
  const std::vector<std::uint8_t> message = bytes_of("0102030405");
  EXPECT_EQ(key.sign(message), key.sign(message));
}

TEST(KeysTest, AnySingleBitChangeOfMessageOrSignatureFailsVerification) {
  const Rfc8032Vector& v = kVectors[2];
  const VerifyingKey key = verifying_key_of(v.public_key);
  const std::vector<std::uint8_t> message = bytes_of(v.message);
  const std::array<std::uint8_t, 64> signature = array_of<64>(v.signature);

  // TEST 3's 2-byte message gives 16 single-bit flips, and the signature gives 512. Bit 10, for
  // example, XORs byte 1 with 1 << 2 = 0x04. Every flip must fail with the same message.
  for (std::size_t bit = 0; bit < 8 * message.size(); ++bit) {
    SCOPED_TRACE("message bit " + std::to_string(bit));
    std::vector<std::uint8_t> changed = message;
    changed[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    EXPECT_EQ(verify_result(key, changed, Signature::from_bytes(signature)),
              "signature verification failed");
  }
  // Bits 0-255 are R, bits 256-511 are S.
  for (std::size_t bit = 0; bit < 8 * signature.size(); ++bit) {
    SCOPED_TRACE("signature bit " + std::to_string(bit));
    std::array<std::uint8_t, 64> changed = signature;
    changed[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    EXPECT_EQ(verify_result(key, message, Signature::from_bytes(changed)),
              "signature verification failed");
  }
}

// TEST 1's valid signature of its own empty message must fail under TEST 2's key.
TEST(KeysTest, SignatureOfAnotherKeyFailsVerification) {
  const std::vector<std::uint8_t> message = bytes_of(kVectors[0].message);
  const Signature signature = Signature::from_bytes(array_of<64>(kVectors[0].signature));
  EXPECT_EQ(verify_result(verifying_key_of(kVectors[1].public_key), message, signature),
            "signature verification failed");
}

TEST(KeysTest, RefusesScalarNotReducedModuloTheGroupOrder) {
  // RFC 8032 TEST 1 with the group order added to S: the same point equation
  // holds, but S must be smaller than the group order.
  const Signature signature =
      Signature::from_bytes(array_of<64>("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e0652"
                                         "24901554c8c7872aa064e049dbb3013fbf29"
                                         "380d25bf5f0595bbe24655141438e7a101b"));
  // {} is TEST 1's empty message, so only the changed S can make this fail.
  EXPECT_EQ(verify_result(verifying_key_of(kVectors[0].public_key), {}, signature),
            "signature verification failed");
}

// Two generated seeds, and their keys, must differ. A key restored from a seed must produce
// signatures that the original key verifies.
TEST(KeysTest, GeneratedKeysAreFreshAndRestoreFromTheirSeed) {
  const SigningKey first = SigningKey::generate().value();
  const SigningKey second = SigningKey::generate().value();
  EXPECT_NE(first.seed_bytes(), second.seed_bytes());
  EXPECT_NE(first.verifying_key(), second.verifying_key());

  const SigningKey restored = SigningKey::from_bytes(first.seed_bytes()).value();
  EXPECT_EQ(restored.verifying_key(), first.verifying_key());
  const std::vector<std::uint8_t> message = bytes_of("00ff");
  EXPECT_EQ(verify_result(first.verifying_key(), message, restored.sign(message)), "verified");
}

// After the move, the source's seed must read as 32 zero bytes while the target holds the seed.
// Move assignment must fully replace the key it overwrites.
TEST(KeysTest, MovingAKeyLeavesNoSeedBehind) {
  SigningKey source = SigningKey::from_bytes(array_of<32>(kVectors[0].seed)).value();
  const SigningKey moved = std::move(source);
  EXPECT_EQ(to_hex(moved.seed_bytes()), kVectors[0].seed);
  EXPECT_EQ(source.seed_bytes(), (std::array<std::uint8_t, 32>{}));

  SigningKey assigned = SigningKey::from_bytes(array_of<32>(kVectors[1].seed)).value();
  assigned = SigningKey::from_bytes(array_of<32>(kVectors[0].seed)).value();
  EXPECT_EQ(assigned.verifying_key(), moved.verifying_key());
}

// The eight points of order dividing 8, in their canonical encodings.
const char* const kSmallOrderPoints[] = {
    "0100000000000000000000000000000000000000000000000000000000000000",  // identity
    "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // order 2
    "0000000000000000000000000000000000000000000000000000000000000000",  // order 4
    "0000000000000000000000000000000000000000000000000000000000000080",  // order 4
    "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",  // order 8
    "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa",  // order 8
    "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05",  // order 8
    "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc85",  // order 8
};

// from_bytes accepts each of these and keeps its bytes exactly. Such keys are refused later, by
// signer_from_hex and by verification.
TEST(VerifyingKeyTest, AcceptsEveryPointOfSmallOrder) {
  for (const char* hex : kSmallOrderPoints) {
    SCOPED_TRACE(hex);
    auto key = VerifyingKey::from_bytes(array_of<32>(hex));
    ASSERT_TRUE(key.has_value()) << key.error().message();
    EXPECT_EQ(to_hex(key->bytes()), hex);
  }
}

// The top bit of the last byte is the sign of x. Each point here must be accepted with that bit
// both clear and set.
TEST(VerifyingKeyTest, AcceptsPointsOfEitherSign) {
  for (const char* hex : {"0300000000000000000000000000000000000000000000000000000000000000",
                          "0300000000000000000000000000000000000000000000000000000000000080",
                          // RFC 8032 TEST 1's public key, negated.
                          "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707519a"}) {
    SCOPED_TRACE(hex);
    EXPECT_TRUE(VerifyingKey::from_bytes(array_of<32>(hex)).has_value());
  }
}

TEST(VerifyingKeyTest, RefusesBytesThatAreNoPoint) {
  const struct {
    const char* label;
    const char* hex;
  } cases[] = {
      // x^2 = (y^2 - 1) / (d y^2 + 1) has no square root (checked independently
      // with Euler's criterion).
      {"y = 2", "0200000000000000000000000000000000000000000000000000000000000000"},
      {"y = 7, sign set", "0700000000000000000000000000000000000000000000000000000000000080"},
      {"large y", "086fc9ecfa25bf19df2935b8e99b7bcafdf1c01fa59a642993b6c0e0cbd1f003"},
      {"large y, sign set", "12eab69fe441708d5e24851eab5c3fdc83ca77e96b6c608697720d16ad24eca3"},
      // x = 0 has no negative.
      {"identity with sign", "0100000000000000000000000000000000000000000000000000000000000080"},
      {"order 2 with sign", "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"},
      // y not below p, even where y - p would be a point.
      {"y = p", "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"},
      {"y = p + 1", "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"},
      {"all ones", "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"},
  };
  // Each refusal gives the same message, so only the outcome is checked, not which rule the bytes
  // broke.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto key = VerifyingKey::from_bytes(array_of<32>(c.hex));
    ASSERT_FALSE(key.has_value());
    EXPECT_EQ(key.error().message(), kBadPointMessage);
  }
}

// RFC 8032 TEST 1's public key.
const std::string kTest1PublicKey =
    "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";

// Changes only the ASCII letters a to z and leaves digits and all other bytes as they are.
std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Trimming covers Unicode spaces such as U+2003 and U+3000, not just ASCII blanks, and digits of
// either case decode to the same 32 bytes.
TEST(VerifyingKeyTest, ReadsHexOfEitherCaseInsideWhiteSpace) {
  for (const std::string& text :
       {kTest1PublicKey, upper(kTest1PublicKey), "\n " + kTest1PublicKey + " \r\n",
        "\u2003" + kTest1PublicKey + "\u3000"}) {
    SCOPED_TRACE(text);
    auto key = VerifyingKey::from_hex(text);
    ASSERT_TRUE(key.has_value()) << key.error().message();
    EXPECT_EQ(key->bytes(), array_of<32>(kTest1PublicKey));
  }
}

TEST(VerifyingKeyTest, FromHexRefusesWhatIsNoKeyText) {
  // y = 2: no curve point has this encoding (see RefusesBytesThatAreNoPoint).
  const std::string not_a_point = "02" + std::string(62, '0');
  // After trimming, the text is measured in bytes. Any 64-byte text with a bad character reports
  // "got 64 characters", just like a length fault; 62 digits and a two-byte é also make 64. Only
  // 64 good digits reach from_bytes, whose InvalidKey message is kept even after trimming and
  // upper-casing.
  const struct {
    const char* label;
    std::string text;
    KeyErrorKind kind;
    std::string message;
  } cases[] = {
      {"empty", "", KeyErrorKind::InvalidKeyText,
       "expected a 64-character hex Ed25519 public key, got 0 characters"},
      {"63 digits", kTest1PublicKey.substr(1), KeyErrorKind::InvalidKeyText,
       "expected a 64-character hex Ed25519 public key, got 63 characters"},
      {"65 digits", kTest1PublicKey + "0", KeyErrorKind::InvalidKeyText,
       "expected a 64-character hex Ed25519 public key, got 65 characters"},
      {"64 characters with a g", "g" + kTest1PublicKey.substr(1), KeyErrorKind::InvalidKeyText,
       "expected a 64-character hex Ed25519 public key, got 64 characters"},
      {"a blank inside", kTest1PublicKey.substr(0, 32) + " " + kTest1PublicKey.substr(33),
       KeyErrorKind::InvalidKeyText,
       "expected a 64-character hex Ed25519 public key, got 64 characters"},
      // The length counts bytes: é takes two.
      {"62 digits and an e-acute", kTest1PublicKey.substr(2) + "\u00e9",
       KeyErrorKind::InvalidKeyText,
       "expected a 64-character hex Ed25519 public key, got 64 characters"},
      {"not a curve point", not_a_point, KeyErrorKind::InvalidKey, kBadPointMessage},
      {"not a curve point, upper case, blanks around", " " + upper(not_a_point) + " ",
       KeyErrorKind::InvalidKey, kBadPointMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto key = VerifyingKey::from_hex(c.text);
    ASSERT_FALSE(key.has_value());
    EXPECT_EQ(key.error().kind(), c.kind);
    EXPECT_EQ(key.error().message(), c.message);
  }
}

TEST(VerifyingKeyTest, SignerKeysLieInThePrimeOrderGroup) {
  const std::string refused =
      "Ed25519 public key refused \u2014 not a point of the prime-order group, which every "
      "signer's key is";
  // An empty message marks a key that signer_from_hex must accept. The eight small-order points
  // are appended below, each expected to be refused, for 13 cases in all.
  struct Case {
    std::string label;
    std::string text;
    std::string message;  // empty when the key is a signer's
  };
  std::vector<Case> cases = {
      {"RFC 8032 TEST 1", kTest1PublicKey, ""},
      {"RFC 8032 TEST 1, negated, upper case, blanks around",
       " " + upper("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707519a") + "\n",
       ""},
      // TEST 1's key plus the point of order 2: a curve point of order 2L.
      {"mixed order", "16a567fe7d4ef5482ab4012c369bf8c5f11e8d0c2559dcda50fde59708f8aee5", refused},
      // from_hex's own refusals come first.
      {"63 digits", kTest1PublicKey.substr(1),
       "expected a 64-character hex Ed25519 public key, got 63 characters"},
      {"not a curve point", "02" + std::string(62, '0'), kBadPointMessage},
  };
  for (const char* point : kSmallOrderPoints) cases.push_back({point, point, refused});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto key = VerifyingKey::signer_from_hex(c.text);
    if (c.message.empty()) {
      ASSERT_TRUE(key.has_value()) << key.error().message();
      // An accepted key must equal what from_hex returns, so the group check changes nothing for
      // signer keys.
      EXPECT_EQ(*key, VerifyingKey::from_hex(c.text).value());
    } else {
      ASSERT_FALSE(key.has_value());
      EXPECT_EQ(key.error().message(), c.message);
    }
  }
}

// The identity's encoding itself is accepted by from_bytes. Only verify refuses it.
TEST(VerifyingKeyTest, VerificationRefusesKeysOfSmallOrder) {
  // With A and R the identity and S = 0, [S]B - [k]A = R holds for every
  // message, so such a key would accept anything; verification refuses it.
  const VerifyingKey identity =
      verifying_key_of("0100000000000000000000000000000000000000000000000000000000000000");
  std::array<std::uint8_t, 64> signature{};
  // With everything else zero, this sets R to the identity's encoding, 01 followed by zeros, and
  // sets S to 0.
  signature[0] = 1;
  EXPECT_EQ(verify_result(identity, bytes_of("616263"), Signature::from_bytes(signature)),
            "signature verification failed");
}

// The fingerprint hashes the 32 raw key bytes, not the 64-character hex text, and is tagged
// Blake3.
TEST(VerifyingKeyTest, FingerprintIsTheBlake3HashOfTheKeyBytes) {
  const VerifyingKey key = verifying_key_of(kVectors[0].public_key);
  EXPECT_EQ(key.fingerprint(), blake3_hash(key.bytes()));
  EXPECT_NE(key.fingerprint(), blake3_hash(kVectors[0].public_key));
  EXPECT_EQ(key.fingerprint().algorithm(), HashAlgorithm::Blake3);
}

// Keys compare by their 32 bytes. The same hex gives equal keys, and different vectors give
// unequal ones.
TEST(VerifyingKeyTest, EqualByBytes) {
  EXPECT_EQ(verifying_key_of(kVectors[0].public_key), verifying_key_of(kVectors[0].public_key));
  EXPECT_NE(verifying_key_of(kVectors[0].public_key), verifying_key_of(kVectors[1].public_key));
}

}  // namespace
}  // namespace tessil_crypto
