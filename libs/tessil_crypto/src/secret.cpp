#include "tessil_crypto/secret.hpp"

#include "sodium_library.hpp"

namespace tessil_crypto {

void wipe(void* data, std::size_t size) { sodium().memzero(data, size); }

}  // namespace tessil_crypto
