#include "seed_file.hpp"

#include <array>
#include <utility>

#include "files.hpp"
#include "json/quoted.hpp"
#include "json/utf8.hpp"
#include "tessil_crypto/hex.hpp"
#include "tessil_crypto/secret.hpp"

namespace corvanectl {

std::expected<tessil_crypto::SigningKey, std::string> read_seed_file(const std::string& path) {
  auto text = read_regular_file(path, kSeedFileLimit);
  if (!text) return std::unexpected(text.error().message());
  const tessil_crypto::WipeOnExit wipe_text(*text);
  if (!json::utf8::is_valid(*text)) return std::unexpected(json::escape_for_display(path) + ": file is not valid UTF-8");

  const std::string_view digits = json::utf8::trim_white_space(*text);
  std::array<std::uint8_t, 32> seed{};
  const tessil_crypto::WipeOnExit wipe_seed(seed);
  if (digits.size() != 64 || !tessil_crypto::decode_hex(digits, seed)) {
    return std::unexpected("key file must hold a 64-char hex seed");
  }
  auto key = tessil_crypto::SigningKey::from_bytes(seed);
  if (!key) return std::unexpected(key.error().message());
  return std::move(*key);
}

std::string seed_file_text(const tessil_crypto::SigningKey& key) {
  return tessil_crypto::to_hex(key.seed_bytes());
}

std::string public_key_text(const tessil_crypto::VerifyingKey& key) {
  return tessil_crypto::to_hex(key.bytes());
}

}  // namespace corvanectl
