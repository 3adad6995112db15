// Hashes many short inputs side by side. The library's public interface
// hashes one input at a time, and an input of at most one 1 KiB chunk is then
// a row of single-block compressions that no vector instruction can speed up.
// Its wide path (blake3_hash_many) compresses up to 16 chunks at once, one
// per vector lane: it takes every full block but the last of each input, and
// the last, possibly partial, block is finished one input at a time.

#include "blake3_side_by_side.h"

#include <string.h>

#include "blake3_impl.h"

enum { kMaxBlocks = BLAKE3_CHUNK_LEN / BLAKE3_BLOCK_LEN };

// The blocks before the last one of an input of `length` bytes (0 to 1024).
static size_t leading_blocks(size_t length) {
  return length == 0 ? 0 : (length - 1) / BLAKE3_BLOCK_LEN;
}

static void hash_one(const uint8_t* input, size_t length, uint8_t out[BLAKE3_OUT_LEN]) {
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  blake3_hasher_update(&hasher, input, length);
  blake3_hasher_finalize(&hasher, out, BLAKE3_OUT_LEN);
}

// Compresses the last block of input `i`, starting from the chaining value
// its leading blocks left in `cv_bytes` (or the IV when it has none), with
// the flags that make it the root of a one-chunk tree.
static void finish_one(const uint8_t* input, size_t length, const uint8_t* cv_bytes,
                       uint8_t out[BLAKE3_OUT_LEN]) {
  const size_t leading = leading_blocks(length);
  uint32_t cv[8];
  if (leading == 0) {
    memcpy(cv, IV, sizeof cv);
  } else {
    for (size_t w = 0; w < 8; ++w) cv[w] = load32(cv_bytes + 4 * w);
  }
  uint8_t block[BLAKE3_BLOCK_LEN] = {0};
  const size_t last_length = length - leading * BLAKE3_BLOCK_LEN;
  // An empty input may come without any bytes at all (a null pointer).
  if (last_length > 0) memcpy(block, input + leading * BLAKE3_BLOCK_LEN, last_length);
  const uint8_t flags = (uint8_t)((leading == 0 ? CHUNK_START : 0) | CHUNK_END | ROOT);
  blake3_compress_in_place(cv, block, (uint8_t)last_length, 0, flags);
  store_cv_words(out, cv);
}

void blake3_side_by_side(const uint8_t* const* inputs, const size_t* lengths, size_t count,
                         uint8_t* out) {
  // Inputs are taken a group at a time: those with the same number of
  // leading blocks, since one call of the wide path compresses the same
  // number of blocks in every lane.
  enum { kGroup = 64 };
  const uint8_t* group[kGroup];
  size_t members[kGroup];
  uint8_t cvs[kGroup * BLAKE3_OUT_LEN];
  for (size_t blocks = 0; blocks < kMaxBlocks; ++blocks) {
    size_t size = 0;
    for (size_t i = 0; i <= count; ++i) {
      if (i < count) {
        if (lengths[i] > BLAKE3_CHUNK_LEN) {
          if (blocks == 0) hash_one(inputs[i], lengths[i], out + i * BLAKE3_OUT_LEN);
          continue;
        }
        if (leading_blocks(lengths[i]) != blocks) continue;
        group[size] = inputs[i];
        members[size] = i;
        ++size;
      }
      if (size == kGroup || (i == count && size > 0)) {
        if (blocks > 0) {
          blake3_hash_many(group, size, blocks, IV, 0, false, 0, CHUNK_START, 0, cvs);
        }
        for (size_t m = 0; m < size; ++m) {
          const size_t at = members[m];
          finish_one(inputs[at], lengths[at], cvs + m * BLAKE3_OUT_LEN, out + at * BLAKE3_OUT_LEN);
        }
        size = 0;
      }
    }
  }
}
