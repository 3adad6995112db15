#include "trust.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "files.hpp"
#include "json/quoted.hpp"
#include "json/record.hpp"
#include "json/utf8.hpp"
#include "json/writer.hpp"

namespace corvanectl {
namespace {

struct StoreText {
  std::vector<std::string> trusted_keys;
  // Members but no `trusted_keys`: some other JSON file.
  bool foreign = false;
};

json::Result<StoreText> read_store(json::Element root) {
  static constexpr std::array<std::string_view, 1> kKeys = {"trusted_keys"};
  auto fields = json::Fields::read(root, "TrustStore", kKeys, 0);
  if (!fields) return std::unexpected(std::move(fields).error());
  const auto entries = fields->optional(0);
  if (!entries) return StoreText{{}, root.type() == json::Type::Object && root.size() > 0};
  auto keys = json::read_array(*entries, json::read_string);
  if (!keys) return std::unexpected(std::move(keys).error());
  return StoreText{std::move(*keys), false};
}

}  // namespace

std::expected<tessil_crypto::VerifyingKey, std::string> parse_trusted_key(std::string_view text) {
  auto key = tessil_crypto::VerifyingKey::signer_from_hex(text);
  if (!key) return std::unexpected(key.error().message());
  return *key;
}

std::expected<TrustStore, std::string> TrustStore::load(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return TrustStore();
  auto bytes = read_regular_file(path, kKeyFileLimit);
  if (!bytes) return std::unexpected(bytes.error().message());
  auto read = from_file_text(std::move(*bytes));
  if (!read) return std::unexpected("trust store " + json::escape_for_display(path) + ": " + read.error().message());
  return std::move(*read);
}

json::Result<TrustStore> TrustStore::from_file_text(std::string text) {
  auto read = json::read_document(std::move(text), read_store);
  if (!read) return std::unexpected(std::move(read).error());
  TrustStore store;
  store.trusted_keys_ = std::move(read->trusted_keys);
  store.foreign_ = read->foreign;
  return store;
}

std::expected<FileLock, std::string> TrustStore::lock(const std::string& path,
                                                      std::chrono::milliseconds wait) {
  return lock_beside(path, "trust store", wait);
}

std::string TrustStore::to_file_text() const {
  json::Object store;
  store.add("trusted_keys", json::texts_to_json(trusted_keys_));
  return json::write_pretty(json::Value(std::move(store)));
}

std::expected<void, std::string> TrustStore::save(const std::string& path) const {
  // An instance file or a template given as the store by mistake reads as an
  // empty store; writing it back would destroy it.
  if (foreign_) {
    return std::unexpected(json::escape_for_display(path) +
                           " is not a trust store: it holds members but no `trusted_keys`");
  }
  if (auto written = write_file(path, to_file_text(), FileMode::Keep); !written) {
    return std::unexpected(written.error().message());
  }
  return {};
}

std::expected<void, std::string> TrustStore::add_key(std::string_view text) {
  if (auto key = parse_trusted_key(text); !key) return std::unexpected(std::move(key).error());
  std::string normalised(json::utf8::trim_white_space(text));
  std::transform(normalised.begin(), normalised.end(), normalised.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (std::find(trusted_keys_.begin(), trusted_keys_.end(), normalised) == trusted_keys_.end()) {
    trusted_keys_.push_back(std::move(normalised));
  }
  return {};
}

std::expected<std::vector<tessil_crypto::VerifyingKey>, std::string> TrustStore::verifying_keys()
    const {
  std::vector<tessil_crypto::VerifyingKey> keys;
  keys.reserve(trusted_keys_.size());
  for (const std::string& entry : trusted_keys_) {
    auto key = parse_trusted_key(entry);
    if (!key) return std::unexpected(std::move(key).error());
    keys.push_back(*key);
  }
  return keys;
}

}  // namespace corvanectl
