#include "argon2_library.hpp"

#include <utility>

#include "tessil_crypto/dynamic_library.hpp"

namespace tessil_crypto {
namespace {

std::expected<Argon2Library, std::string> load_argon2_library() {
  Argon2Library api{};
  auto opened = open_library(kArgon2LibraryFile, LibraryFunction{"argon2id_hash_raw", api.hash_raw},
                             LibraryFunction{"argon2_error_message", api.error_message});
  if (!opened) return std::unexpected(std::move(opened).error());
  return api;
}

}  // namespace

const std::expected<Argon2Library, std::string>& argon2_library() {
  static const std::expected<Argon2Library, std::string> loaded = load_argon2_library();
  return loaded;
}

}  // namespace tessil_crypto
