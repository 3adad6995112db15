#include "seed_file.hpp"

#include <array>
#include <utility>

#include "files.hpp"
#include "trust.hpp"
#include "json/quoted.hpp"
#include "json/utf8.hpp"
#include "tessil_crypto/hex.hpp"
#include "tessil_crypto/secret.hpp"
#include "tessil_error/try.hpp"

namespace corvanectl {
namespace {

constexpr std::string_view kPublicKeyHeading = "corvanectl public key, fingerprint ";

}  // namespace

std::expected<tessil_crypto::SigningKey, std::string> read_seed_file(const std::string& path) {
  auto text = read_regular_file(path, kSeedFileLimit);
  if (!text) return std::unexpected(text.error().message());
  const tessil_crypto::WipeOnExit wipe_text(*text);
  if (!json::utf8::is_valid(*text)) return std::unexpected(json::escape_for_display(path) + ": file is not valid UTF-8");

  const std::string_view digits = json::utf8::trim_white_space(*text);
  std::array<std::uint8_t, 32> seed{};
  const tessil_crypto::WipeOnExit wipe_seed(seed);
  if (digits.size() != 64 || !tessil_crypto::decode_hex(digits, seed)) {
    std::string error = "key file must hold a 64-char hex seed";
    if (digits.starts_with(kPublicKeyHeading)) {
      error += " (" + json::escape_for_display(path) + " is a public key file)";
    }
    return std::unexpected(std::move(error));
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

std::string public_key_file_text(const tessil_crypto::VerifyingKey& key) {
  return std::string(kPublicKeyHeading) + key.fingerprint().to_hex() + "\n" +
         public_key_text(key) + "\n";
}

std::expected<tessil_crypto::VerifyingKey, std::string> read_public_key_file(
    const std::string& path) {
  auto text = read_regular_file(path, kSeedFileLimit);
  if (!text) return std::unexpected(text.error().message());
  const std::string shown = json::escape_for_display(path);
  if (!json::utf8::is_valid(*text)) return std::unexpected(shown + ": file is not valid UTF-8");

  const std::string_view content = json::utf8::trim_white_space(*text);
  const std::size_t line_end = content.find('\n');
  const std::string_view heading = content.substr(0, line_end);
  if (line_end == std::string_view::npos || !heading.starts_with(kPublicKeyHeading)) {
    return std::unexpected(shown + ": not a corvanectl public key file");
  }
  const std::string_view key_line = content.substr(line_end + 1);
  if (key_line.find('\n') != std::string_view::npos) {
    return std::unexpected(shown + ": not a corvanectl public key file");
  }
  const auto key = TRY(parse_trusted_key(key_line));
  const std::string_view named =
      json::utf8::trim_white_space(heading.substr(kPublicKeyHeading.size()));
  if (named != key.fingerprint().to_hex()) {
    return std::unexpected(shown + ": the fingerprint does not match the key");
  }
  return key;
}

}  // namespace corvanectl
