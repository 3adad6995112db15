#include "tessil_crypto/hash.hpp"

#include <algorithm>
#include <cstring>

#include <blake3.h>

#include "blake3_side_by_side.h"
#include "bytes.hpp"
#include "json/quoted.hpp"
#include "tessil_crypto/hex.hpp"
#include "tessil_error/try.hpp"

namespace tessil_crypto {
namespace {

using tessil_error::CoreError;

constexpr std::size_t kDigestHexLength = 64;

std::expected<HashAlgorithm, CoreError> parse_algorithm(std::string_view name) {
  if (const auto algorithm = kHashAlgorithmNames.find(name)) return *algorithm;
  return std::unexpected(CoreError::unknown_algorithm(std::string(name)));
}

std::expected<std::array<std::uint8_t, 32>, CoreError> parse_digest(std::string_view text) {
  if (text.size() != kDigestHexLength) {
    return std::unexpected(CoreError::validation(
        "content hash digest must be 64 hex characters, got " + std::to_string(text.size())));
  }
  std::array<std::uint8_t, 32> digest{};
  const auto decoded = decode_hex(text, digest);
  if (!decoded) {
    switch (decoded.error().kind) {
      case HexFaultKind::SplitCharacter:
        return std::unexpected(CoreError::validation("content hash digest is not ASCII"));
      case HexFaultKind::NotHexDigits:
        return std::unexpected(CoreError::validation("invalid hex in content hash: " +
                                                     json::quoted(decoded.error().pair)));
    }
  }
  return digest;
}

}  // namespace

std::string ContentHash::to_hex() const { return tessil_crypto::to_hex(digest_); }

tessil_contracts::ShortText<71> ContentHash::text() const {
  const std::string_view name = kHashAlgorithmNames.json_name(algorithm_);
  static_assert(sizeof("sha256:") - 1 + 64 == 71 && sizeof("blake3:") - 1 + 64 == 71);
  tessil_contracts::ShortText<71> text;
  char* out = text.data();
  std::memcpy(out, name.data(), name.size());
  out[name.size()] = ':';
  write_hex(out + name.size() + 1, digest_);
  text.set_size(name.size() + 1 + 2 * digest_.size());
  return text;
}

std::expected<ContentHash, CoreError> ContentHash::from_str(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    return std::unexpected(
        CoreError::validation("content hash must be 'algorithm:hex', got " + json::quoted(text)));
  }
  const HashAlgorithm algorithm = TRY(parse_algorithm(text.substr(0, colon)));
  const std::array<std::uint8_t, 32> digest = TRY(parse_digest(text.substr(colon + 1)));
  return ContentHash(algorithm, digest);
}

json::Value ContentHash::to_json() const { return json::Value(to_string()); }

json::Result<ContentHash> ContentHash::from_json(json::Element value) {
  const std::string text = TRY(json::read_string(value));
  auto parsed = from_str(text);
  if (!parsed) return std::unexpected(value.error(parsed.error().message()));
  return *parsed;
}

ContentHash blake3_hash(std::span<const std::uint8_t> bytes) {
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  blake3_hasher_update(&hasher, bytes.data(), bytes.size());
  std::array<std::uint8_t, 32> digest{};
  blake3_hasher_finalize(&hasher, digest.data(), digest.size());
  return ContentHash(HashAlgorithm::Blake3, digest);
}

ContentHash blake3_hash(std::string_view bytes) {
  return blake3_hash(bytes_of(bytes));
}

void blake3_hash_each(std::span<const std::string_view> inputs, std::vector<ContentHash>& hashes) {
  std::vector<const std::uint8_t*> starts;
  std::vector<std::size_t> lengths;
  starts.reserve(inputs.size());
  lengths.reserve(inputs.size());
  for (const std::string_view input : inputs) {
    starts.push_back(reinterpret_cast<const std::uint8_t*>(input.data()));
    lengths.push_back(input.size());
  }
  std::vector<std::uint8_t> digests(32 * inputs.size());
  blake3_side_by_side(starts.data(), lengths.data(), inputs.size(), digests.data());
  hashes.clear();
  hashes.reserve(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    std::array<std::uint8_t, 32> digest;
    std::copy_n(digests.begin() + static_cast<std::ptrdiff_t>(32 * i), 32, digest.begin());
    hashes.emplace_back(HashAlgorithm::Blake3, digest);
  }
}

}  // namespace tessil_crypto
