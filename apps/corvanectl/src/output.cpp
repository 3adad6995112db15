/*
 * Handles every write to standard output and standard error: each write is checked in full and
 * flushed, and a failure becomes a text naming the stream and errno's reason. emit picks the JSON
 * or the human text and adds a line break. PiecewiseOutput streams a long JSON result and keeps
 * its first failure until finish, and emit_result ends a command with Done.
 */
#include "output.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "json/writer.hpp"
#include "tessil_error/try.hpp"

namespace corvanectl {

namespace {

std::expected<void, std::string> write_failed(std::FILE* stream) {
  // A failed call that left errno at zero is reported as EIO.
  const int error = errno != 0 ? errno : EIO;
  return std::unexpected(std::string(stream == stderr ? "standard error: " : "standard output: ") +
                         std::strerror(error));
}

}  // namespace

std::expected<void, std::string> write_text(std::FILE* stream, std::string_view text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() ||
      std::fflush(stream) != 0) {
    return write_failed(stream);
  }
  return {};
}

std::expected<void, std::string> emit(bool json, std::string_view json_text,
                                      std::string_view human_text) {
  const std::string_view text = json ? json_text : human_text;
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
                       std::fputc('\n', stdout) != EOF && std::fflush(stdout) == 0;
  if (!written) return write_failed(stdout);
  return {};
}

void PiecewiseOutput::drain(std::string& piece) {
  if (!failed_) {
    errno = 0;
    // Once a piece fails, later pieces are dropped unwritten; finish reports the failure.
    failed_ = std::fwrite(piece.data(), 1, piece.size(), stdout) != piece.size();
  }
  piece.clear();
}

std::expected<void, std::string> PiecewiseOutput::finish(std::string_view rest) {
  if (failed_) return write_failed(stdout);
  return emit(true, rest, {});
}

CommandResult emit_result(bool json, const json::Value& json_result,
                                            std::string_view human_text) {
  TRY(emit(json, json::write_compact(json_result), human_text));
  return Outcome::Done;
}

}  // namespace corvanectl
