#include "tessil_crypto/secret.hpp"

#include <string.h>

#include "sodium_library.hpp"

namespace tessil_crypto {

// Wiping never loads libsodium: zeroing a token or the text of a key file
// must not cost a command the library's loading, nor fail for want of it.
void wipe(void* data, std::size_t size) {
  // An emptied secret has no buffer, and explicit_bzero takes none.
  if (size == 0) return;
  if (const SodiumLibrary* library = loaded_sodium()) {
    library->memzero(data, size);
  } else {
    ::explicit_bzero(data, size);
  }
}

}  // namespace tessil_crypto
