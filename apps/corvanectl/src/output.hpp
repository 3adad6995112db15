#pragma once
// The one way a command prints its result.

#include <cstdio>
#include <expected>
#include <string>
#include <string_view>

#include "command.hpp"
#include "json/value.hpp"

namespace corvanectl {

// Writes `text` as it is to `stream` (stdout or stderr) and flushes it. Fails
// with "standard output: {reason}" (or "standard error: …") when it cannot.
[[nodiscard]] std::expected<void, std::string> write_text(std::FILE* stream, std::string_view text);

// Prints `json_text` when `json` is set, otherwise `human_text`, followed by one
// line break. Fails with a text when standard output cannot be written (a
// closed pipe, a full disk).
[[nodiscard]] std::expected<void, std::string> emit(bool json, std::string_view json_text,
                                                    std::string_view human_text);

// A JSON result too long to hold whole, printed piece by piece as it is
// written (after the command's work has succeeded, like every result).
class PiecewiseOutput {
 public:
  // Writes `piece` to standard output and empties it; after a failure,
  // only empties it.
  void drain(std::string& piece);
  // Writes the rest and the line break, and flushes; fails as emit does.
  [[nodiscard]] std::expected<void, std::string> finish(std::string_view rest);

 private:
  bool failed_ = false;
};

// emit as a command's last step: the JSON result written compactly, and Done
// once it is printed.
[[nodiscard]] CommandResult emit_result(bool json, const json::Value& json_result,
                                                          std::string_view human_text);

}  // namespace corvanectl
