#pragma once
// Libraries opened with the dynamic loader on first use rather than linked,
// so that commands which never need them do not pay for mapping them at
// every start.

#include <dlfcn.h>

#include <string>

namespace tessil_crypto {

// The loader's description of its last failure.
inline std::string loader_error() {
  const char* text = ::dlerror();
  return text != nullptr ? text : "unknown dynamic loader error";
}

// Points `function` at the symbol `name` of the opened `library`; false when
// the library has no such symbol.
template <typename Function>
bool resolve(void* library, const char* name, Function& function) {
  void* symbol = ::dlsym(library, name);
  function = reinterpret_cast<Function>(symbol);
  return symbol != nullptr;
}

}  // namespace tessil_crypto
