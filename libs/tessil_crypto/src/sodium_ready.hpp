#pragma once
// libsodium must be initialised once before its first use; every function of
// this library that calls into it calls ensure_sodium_ready() first.

namespace tessil_crypto {

// Initialises libsodium on the first call; later calls return at once. Safe
// to call from several threads.
void ensure_sodium_ready();

}  // namespace tessil_crypto
