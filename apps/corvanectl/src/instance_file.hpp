#pragma once
// The instance file: a saved instance and what it was started from, which
// `run --save` writes and the `instance` commands read, take on and write
// back. It may hold sensitive facts, so it is written readable by its owner
// only.

#include <expected>
#include <optional>
#include <string>

#include "corvane_engine/saved_instance.hpp"
#include "tessil_crypto/keys.hpp"

namespace corvanectl {

// Writes the file whole, mode 0600. Error: "{path}: {reason}".
[[nodiscard]] std::expected<void, std::string> write_instance_file(
    const std::string& path, const corvane_engine::SavedInstance& saved);

// Reads the file. Errors: "{path}: {reason}" when it cannot be read,
// "instance parse: {reader error}" when it is no instance file.
[[nodiscard]] std::expected<corvane_engine::SavedInstance, std::string> read_instance_file(
    const std::string& path);

// The fingerprint of the publisher key that opened the bundle, as the file
// keeps it; none for a plain template.
std::optional<std::string> publisher_fingerprint(
    const std::optional<tessil_crypto::VerifyingKey>& publisher);

}  // namespace corvanectl
