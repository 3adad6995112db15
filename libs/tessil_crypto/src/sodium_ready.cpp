#include "sodium_ready.hpp"

#include <sodium.h>

#include <cstdlib>

namespace tessil_crypto {

void ensure_sodium_ready() {
  // sodium_init fails only when the platform lacks what every key and nonce
  // depends on (a working random source); no operation can go on without it,
  // so this is treated like running out of memory.
  static const bool ready = sodium_init() >= 0;
  if (!ready) std::abort();
}

}  // namespace tessil_crypto
