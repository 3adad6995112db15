#pragma once
// UTF-8 helpers shared by the reader, the writers and the message quoting.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace json::utf8 {

namespace detail {

// What a well-formed sequence led by byte `lead` needs: how many continuation
// bytes follow it (0: the byte cannot lead one), and the range allowed for the
// first of them, narrower than 0x80-0xBF where an overlong form, a surrogate
// or a value above U+10FFFF would begin.
struct Lead {
  std::size_t continuations;
  unsigned char low;
  unsigned char high;
};

constexpr Lead lead_of(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {1, 0x80, 0xBF};
  if (lead == 0xE0) return {2, 0xA0, 0xBF};  // no overlong forms
  if (lead == 0xED) return {2, 0x80, 0x9F};  // no surrogates
  if (lead >= 0xE1 && lead <= 0xEF) return {2, 0x80, 0xBF};
  if (lead == 0xF0) return {3, 0x90, 0xBF};  // no overlong forms
  if (lead == 0xF4) return {3, 0x80, 0x8F};  // nothing above U+10FFFF
  if (lead >= 0xF1 && lead <= 0xF3) return {3, 0x80, 0xBF};
  return {0, 0, 0};
}

constexpr bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace detail

// Length (1-4) of the well-formed UTF-8 sequence starting at `p`, or 0 when the
// bytes there are not one: truncated, overlong, a surrogate or above U+10FFFF.
// REQUIRES: p < end.
inline std::size_t sequence_length(const char* p, const char* end) {
  const auto b0 = static_cast<unsigned char>(p[0]);
  if (b0 < 0x80) return 1;
  const detail::Lead lead = detail::lead_of(b0);
  const auto available = static_cast<std::size_t>(end - p);
  if (lead.continuations == 0 || available <= lead.continuations) return 0;
  const auto b1 = static_cast<unsigned char>(p[1]);
  if (b1 < lead.low || b1 > lead.high) return 0;
  for (std::size_t i = 2; i <= lead.continuations; ++i) {
    if (!detail::is_continuation(p[i])) return 0;
  }
  return lead.continuations + 1;
}

// The length of the ill-formed bytes at `p`: the longest start of a
// well-formed sequence found there, at least one byte, so that each maximal
// broken piece becomes one replacement character (as Unicode recommends).
// REQUIRES: p < end and sequence_length(p, end) == 0.
inline std::size_t ill_formed_length(const char* p, const char* end) {
  const detail::Lead lead = detail::lead_of(static_cast<unsigned char>(p[0]));
  const auto available = static_cast<std::size_t>(end - p);
  if (lead.continuations == 0 || available < 2) return 1;
  const auto b1 = static_cast<unsigned char>(p[1]);
  if (b1 < lead.low || b1 > lead.high) return 1;
  std::size_t length = 2;
  while (length < lead.continuations && length < available &&
         detail::is_continuation(p[length])) {
    ++length;
  }
  return length;
}

// True when the whole text is well-formed UTF-8.
inline bool is_valid(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p != end) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      ++p;
      continue;
    }
    const std::size_t length = sequence_length(p, end);
    if (length == 0) return false;
    p += length;
  }
  return true;
}

// Decodes the sequence of `length` bytes at `p` (as measured by sequence_length).
inline std::uint32_t decode(const char* p, std::size_t length) {
  const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])); };
  switch (length) {
    case 1: return b(0);
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

// Appends the UTF-8 encoding of a Unicode scalar value.
inline void append(std::string& out, std::uint32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

// True for the characters of Unicode's White_Space property, line breaks
// included.
constexpr bool is_white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// `text` without leading and trailing white space (is_white_space). Text that
// is not UTF-8 has no characters to recognise and is returned as it is. The
// result views `text`.
inline std::string_view trim_white_space(std::string_view text) {
  if (!is_valid(text)) return text;
  const char* begin = text.data();
  const char* end = begin + text.size();
  while (begin != end) {
    const std::size_t length = sequence_length(begin, end);
    if (!is_white_space(decode(begin, length))) break;
    begin += length;
  }
  // Walk back over whole characters: continuation bytes are 10xxxxxx.
  while (end != begin) {
    const char* last = end - 1;
    while (last != begin && detail::is_continuation(*last)) --last;
    if (!is_white_space(decode(last, static_cast<std::size_t>(end - last)))) break;
    end = last;
  }
  return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

}  // namespace json::utf8
