#pragma once
// Libraries opened with the dynamic loader on first use rather than linked,
// so that commands which never need them do not pay for mapping them at
// every start.

#include <dlfcn.h>

#include <expected>
#include <string>
#include <type_traits>

namespace tessil_crypto {

// A function of a library, found by its name: `function` is pointed at it.
template <typename Function>
struct LibraryFunction {
  const char* name;
  Function& function;
};

// Opens `file` and points every function at the library's symbol of its name.
// Fails with the dynamic loader's text ("libx.so.1: cannot open shared object
// file: No such file or directory", or the missing symbol's) when the file
// cannot be loaded or lacks one of the names. The library stays loaded until
// the process ends, whatever the outcome: its callers keep its functions for
// the whole run, and some libraries must outlive their exit handlers.
template <typename... Functions>
[[nodiscard]] std::expected<void, std::string> open_library(
    const char* file, LibraryFunction<Functions>... functions) {
  const auto loader_error = [] {
    const char* text = ::dlerror();
    return std::string(text != nullptr ? text : "unknown dynamic loader error");
  };
  void* library = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return std::unexpected(loader_error());
  const auto resolve = [library](const char* name, auto& function) {
    void* symbol = ::dlsym(library, name);
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(symbol);
    return symbol != nullptr;
  };
  if (!(resolve(functions.name, functions.function) && ...)) {
    return std::unexpected(loader_error());
  }
  return {};
}

}  // namespace tessil_crypto
