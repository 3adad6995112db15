#pragma once
// Finding the bytes of a string that need a second look, shared by the reader
// and the writers: most strings have none, and are passed over sixteen bytes
// at a time where the processor has SSE2, eight otherwise.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace json::scan {

// Whether any of the eight bytes of `word` might be a control character, a
// quote or a backslash. It may say yes for a word that holds none (a borrow
// reaches into the next byte), never no for one that does; strings are
// written eight bytes at a time until it says yes.
inline bool may_need_escape(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const auto has_zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  const std::uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighs;
  return (below_space | has_zero_byte(word ^ (kOnes * '"')) |
          has_zero_byte(word ^ (kOnes * '\\'))) != 0;
}

// The offset of the first byte of `text` at or after `from` that write_string
// cannot copy as it stands: a control character, a quote or a backslash; and,
// when `ascii_only`, any byte of a multi-byte character. `text.size()` when
// there is none. Sixteen bytes at a time where the processor has SSE2, eight
// otherwise.
template <bool ascii_only>
inline std::size_t first_special(std::string_view text, std::size_t from) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i below_space = _mm_set1_epi8(0x1F);
  for (; i + 16 <= n; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    // Signed, bytes from 0x80 up are negative, so "less than a space" also
    // takes every byte of a multi-byte character; unsigned, only controls.
    const __m128i low = ascii_only ? _mm_cmplt_epi8(chunk, space)
                                   : _mm_cmpeq_epi8(_mm_max_epu8(chunk, below_space), below_space);
    const __m128i special = _mm_or_si128(
        low, _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)));
    if (const int mask = _mm_movemask_epi8(special); mask != 0) {
      return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
  }
#endif
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    if ((ascii_only && (word & kHighs) != 0) || may_need_escape(word)) break;
  }
  for (; i < n; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (c < 0x20 || c == '"' || c == '\\' || (ascii_only && c >= 0x80)) return i;
  }
  return n;
}

}  // namespace json::scan
