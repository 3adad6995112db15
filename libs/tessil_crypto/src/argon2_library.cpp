#include "argon2_library.hpp"

#include <dlfcn.h>

#include "tessil_crypto/dynamic_library.hpp"

namespace tessil_crypto {
namespace {

// The library stays loaded until the process ends; it holds no state, so
// there is nothing to gain from unloading it.
std::expected<Argon2Library, std::string> load_argon2_library() {
  void* library = ::dlopen(kArgon2LibraryFile, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return std::unexpected(loader_error());
  Argon2Library api{};
  if (!resolve(library, "argon2id_hash_raw", api.hash_raw) ||
      !resolve(library, "argon2_error_message", api.error_message)) {
    return std::unexpected(loader_error());
  }
  return api;
}

}  // namespace

const std::expected<Argon2Library, std::string>& argon2_library() {
  static const std::expected<Argon2Library, std::string> loaded = load_argon2_library();
  return loaded;
}

}  // namespace tessil_crypto
