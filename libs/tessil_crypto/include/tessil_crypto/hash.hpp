#pragma once
// Content hashes: a 256-bit digest together with the name of the algorithm that
// produced it, written as one text "algorithm:hex" ("blake3:" and 64 digits).
// The system computes BLAKE3 hashes only; SHA-256 hashes are read, compared and
// written like any other.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/enum_names.hpp"
#include "json/record.hpp"
#include "json/value.hpp"
#include "tessil_contracts/short_text.hpp"
#include "tessil_error/core_error.hpp"

namespace tessil_crypto {

enum class HashAlgorithm { Blake3, Sha256 };

// The JSON names are the algorithm names of the text form.
inline constexpr json::EnumNames<HashAlgorithm, 2> kHashAlgorithmNames{
    {"blake3", "sha256"},
    {"Blake3", "Sha256"},
};

class ContentHash {
 public:
  ContentHash(HashAlgorithm algorithm, const std::array<std::uint8_t, 32>& digest)
      : algorithm_(algorithm), digest_(digest) {}

  HashAlgorithm algorithm() const { return algorithm_; }
  const std::array<std::uint8_t, 32>& digest() const { return digest_; }

  // The digest alone as 64 lower-case hexadecimal digits.
  std::string to_hex() const;
  // The text form: the algorithm's name, ':', and to_hex().
  tessil_contracts::ShortText<71> text() const;
  std::string to_string() const { return text().to_string(); }

  // Parses the text form; hexadecimal digits of either case are accepted.
  // Fails with UnknownAlgorithm for a name other than "blake3" or "sha256"
  // (byte for byte), else with Validation naming what is wrong.
  [[nodiscard]] static std::expected<ContentHash, tessil_error::CoreError> from_str(
      std::string_view text);

  // A JSON string holding the text form.
  json::Value to_json() const;
  // Reads a JSON string through from_str; a failure carries the CoreError's
  // message at the value's position.
  [[nodiscard]] static json::Result<ContentHash> from_json(json::Element value);

  friend bool operator==(const ContentHash&, const ContentHash&) = default;

 private:
  HashAlgorithm algorithm_;
  std::array<std::uint8_t, 32> digest_;
};

// The BLAKE3 hash (unkeyed, 32-byte output) of the bytes.
ContentHash blake3_hash(std::span<const std::uint8_t> bytes);
ContentHash blake3_hash(std::string_view bytes);

// The BLAKE3 hash of each input, in order, in place of what `hashes` held.
// Inputs of at most 1 KiB are hashed side by side in the processor's vector
// lanes, several times faster than one after another; longer ones are hashed
// one by one.
void blake3_hash_each(std::span<const std::string_view> inputs, std::vector<ContentHash>& hashes);

}  // namespace tessil_crypto
