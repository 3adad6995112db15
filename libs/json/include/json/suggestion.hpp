#pragma once
// "Did you mean": the name a mistyped word most likely stands for, among the
// names a reader or a command line knows.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace json {

// Edits (insertions, deletions, substitutions, swaps of neighbours) turning
// `from` into `to`, counted in bytes.
std::size_t edit_distance(std::string_view from, std::string_view to);

// The name in `names` closest to `word`, when it is close enough to be a fair
// guess: at most two edits, and at most one edit for every three bytes of the
// name. Of equally close names the first wins; nothing when none is close.
std::optional<std::string_view> closest_name(std::string_view word,
                                             std::span<const std::string_view> names);

}  // namespace json
