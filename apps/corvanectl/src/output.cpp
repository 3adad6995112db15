#include "output.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "json/writer.hpp"
#include "tessil_error/try.hpp"

namespace corvanectl {

std::expected<void, std::string> emit(bool json, std::string_view json_text,
                                      std::string_view human_text) {
  const std::string_view text = json ? json_text : human_text;
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
                       std::fputc('\n', stdout) != EOF && std::fflush(stdout) == 0;
  if (!written) {
    return std::unexpected(std::string("standard output: ") +
                           std::strerror(errno != 0 ? errno : EIO));
  }
  return {};
}

std::expected<int, std::string> emit_result(bool json, const json::Value& json_result,
                                            std::string_view human_text) {
  TRY(emit(json, json::write_compact(json_result), human_text));
  return 0;
}

}  // namespace corvanectl
