#pragma once
// The HTTP library with a record of the header lists handed back to it to be
// freed: a file the HTTP client can be told to load instead of the library's
// own (HttpOptions::library_file), which is the library itself but for
// noting, of every header line, whether it still held its text when its list
// was freed. Build the `curl_spy` target; CURL_SPY_PATH names its file.

#include <dlfcn.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace test_support {

struct FreedHeaderLine {
  std::string text;  // as it was appended to its list
  bool wiped;        // every byte of it was zero when its list was freed
};

using FreedHeaderLines = std::vector<FreedHeaderLine>;

// The lines freed so far by the spy `file`: none before the process loads it.
inline FreedHeaderLines freed_header_lines(const char* file) {
  void* spy = ::dlopen(file, RTLD_NOW | RTLD_NOLOAD);
  if (spy == nullptr) return {};
  const auto read =
      reinterpret_cast<const FreedHeaderLines& (*)()>(::dlsym(spy, "curl_spy_freed_header_lines"));
  ::dlclose(spy);
  if (read == nullptr) throw std::runtime_error(std::string(file) + " is no spy");
  return read();
}

}  // namespace test_support
