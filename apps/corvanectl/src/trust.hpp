#pragma once
// The ruleset trust store: the public keys of ruleset signers the operator
// chose to trust, as hex text, in the order they were added. Nothing enters it
// automatically, and a missing file is an empty store.

#include <chrono>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "files.hpp"
#include "json/record.hpp"
#include "tessil_crypto/keys.hpp"

namespace corvanectl {

// A key text that is to verify signatures as a trusted signer's: 64 hex
// digits of either case inside Unicode white space, naming a point of the
// prime-order group. Errors are VerifyingKey::signer_from_hex's texts. The
// keys of the trust store file and those a policy service publishes alike.
[[nodiscard]] std::expected<tessil_crypto::VerifyingKey, std::string> parse_trusted_key(
    std::string_view text);

class TrustStore {
 public:
  // An empty store when the file does not exist (or cannot be inspected).
  // Errors: "{path}: {reason}" when it cannot be read, "trust store {path}:
  // {reader error}" when it is not the store's JSON form.
  [[nodiscard]] static std::expected<TrustStore, std::string> load(const std::string& path);
  // The store in a file's text; the reader's error when it is not the store's
  // JSON form.
  [[nodiscard]] static json::Result<TrustStore> from_file_text(std::string text);

  // The advisory lock on the store, "{path}.lock" beside it, that a
  // read-modify-write holds throughout. Error: "{path}: trust store is locked
  // by another process" when not had within `wait`, "{lock path}: {reason}"
  // when the lock file cannot be opened: a symbolic link there is not
  // followed, and anything but a regular file is refused.
  [[nodiscard]] static std::expected<FileLock, std::string> lock(
      const std::string& path, std::chrono::milliseconds wait = std::chrono::seconds(10));

  // Writes the store whole; a replaced file keeps its permissions. Errors:
  // "{path} is not a trust store: it holds members but no `trusted_keys`"
  // for a store loaded from such a file (`{}` and a missing file are empty
  // stores), "{path}: {reason}".
  [[nodiscard]] std::expected<void, std::string> save(const std::string& path) const;

  // Appends the key, trimmed and in lower case, unless an equal entry is there.
  // The text must be a signer's key (parse_trusted_key's errors).
  [[nodiscard]] std::expected<void, std::string> add_key(std::string_view text);

  // The entries as keys, in store order; the first invalid entry's error
  // (parse_trusted_key's).
  [[nodiscard]] std::expected<std::vector<tessil_crypto::VerifyingKey>, std::string>
  verifying_keys() const;

  const std::vector<std::string>& trusted_keys() const { return trusted_keys_; }

  // The file's exact bytes.
  std::string to_file_text() const;

 private:
  std::vector<std::string> trusted_keys_;
  bool foreign_ = false;
};

}  // namespace corvanectl
