#pragma once
// BLAKE3 of many inputs at once (see blake3_side_by_side.c).

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Writes the 32-byte BLAKE3 hash of inputs[i] (lengths[i] bytes) to
// out + 32 * i, for every i below count. Inputs of at most 1024 bytes are
// hashed side by side; longer ones one at a time.
void blake3_side_by_side(const uint8_t* const* inputs, const size_t* lengths, size_t count,
                         uint8_t* out);

#ifdef __cplusplus
}
#endif
