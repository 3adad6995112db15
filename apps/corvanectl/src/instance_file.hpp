#pragma once
// The instance file: a saved instance and what it was started from, which
// `run --save` writes and the `instance` commands read, take on and write
// back. It may hold sensitive facts, so it is written readable by its owner
// only.

#include <expected>
#include <optional>
#include <string>

#include "corvane_engine/saved_instance.hpp"

namespace corvanectl {

// Writes the file whole, mode 0600. Error: "{path}: {reason}".
[[nodiscard]] std::expected<void, std::string> write_instance_file(
    const std::string& path, const corvane_engine::SavedInstance& saved);

// How the file is about to be used: only read, or read and written back,
// which only a regular file can be (a pipe or a device would be read from and
// then written to).
enum class InstanceUse { Read, Change };

// Whether a file its owner may not write is replaced all the same, as an
// editor does only when forced.
enum class ReadOnlyFile { Refuse, Replace };

// Refuses to replace the instance file at `path` (nothing to refuse when it
// does not exist): one with more than one hard link, which a rename would
// split, leaving the other names with the old state, "{path}: the instance
// file has {N} hard links; a change would leave the other names behind, so it
// needs exactly one"; with ReadOnlyFile::Refuse, one whose owner has no write
// permission, whoever runs the command, root included, "{path}: the instance
// file is read-only (its owner may not write it)".
[[nodiscard]] std::expected<void, std::string> check_replaceable(const std::string& path,
                                                                 ReadOnlyFile read_only);

// Reads the file; for a change, check_replaceable refuses it first. Errors: "{path}: {reason}" when it cannot be read,
// "{path}: not a regular file" for a change of anything else, "instance
// parse: {reader error}" when it is no instance file.
[[nodiscard]] std::expected<corvane_engine::SavedInstance, std::string> read_instance_file(
    const std::string& path, InstanceUse use);

}  // namespace corvanectl
