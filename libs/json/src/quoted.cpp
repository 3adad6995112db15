#include "json/quoted.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

#include "json/utf8.hpp"

namespace json {
namespace {

struct Range {
  std::uint32_t first;
  std::uint32_t last;
};

// Combining marks (and the other grapheme extenders) of the common scripts.
constexpr std::array kCombining = {
    Range{0x0300, 0x036F}, Range{0x0483, 0x0489}, Range{0x0591, 0x05BD}, Range{0x05BF, 0x05BF},
    Range{0x05C1, 0x05C2}, Range{0x05C4, 0x05C5}, Range{0x05C7, 0x05C7}, Range{0x0610, 0x061A},
    Range{0x064B, 0x065F}, Range{0x0670, 0x0670}, Range{0x06D6, 0x06DC}, Range{0x06DF, 0x06E4},
    Range{0x06E7, 0x06E8}, Range{0x06EA, 0x06ED}, Range{0x0900, 0x0903}, Range{0x093A, 0x094F},
    Range{0x0951, 0x0957}, Range{0x0962, 0x0963}, Range{0x0E31, 0x0E31}, Range{0x0E34, 0x0E3A},
    Range{0x0E47, 0x0E4E}, Range{0x1AB0, 0x1AFF}, Range{0x1DC0, 0x1DFF}, Range{0x200C, 0x200D},
    Range{0x20D0, 0x20FF}, Range{0x302A, 0x302F}, Range{0x3099, 0x309A}, Range{0xFE00, 0xFE0F},
    Range{0xFE20, 0xFE2F}, Range{0xE0020, 0xE007F}, Range{0xE0100, 0xE01EF},
};

// Characters that print nothing visible: format characters, separators other
// than the space, private use and noncharacters.
constexpr std::array kNonPrintable = {
    Range{0x00A0, 0x00A0}, Range{0x00AD, 0x00AD}, Range{0x061C, 0x061C}, Range{0x180E, 0x180E},
    Range{0x2000, 0x200B}, Range{0x200E, 0x200F}, Range{0x2028, 0x202F}, Range{0x205F, 0x2064},
    Range{0x2066, 0x206F}, Range{0x3000, 0x3000}, Range{0xE000, 0xF8FF}, Range{0xFDD0, 0xFDEF},
    Range{0xFEFF, 0xFEFF}, Range{0xFFF9, 0xFFFB}, Range{0xFFFE, 0xFFFF}, Range{0xF0000, 0x10FFFF},
};

template <std::size_t N>
bool in(const std::array<Range, N>& ranges, std::uint32_t c) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [c](Range r) { return c >= r.first && c <= r.last; });
}

bool needs_unicode_escape(std::uint32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  // Below U+0300 only the no-break space and the soft hyphen need escaping, so the range tables
  // are searched only above it. The mask test catches the last two code points of each plane, such
  // as U+1FFFE and U+1FFFF.
  if (c < 0x300) return c == 0xA0 || c == 0xAD;
  return in(kCombining, c) || in(kNonPrintable, c) || (c & 0xFFFE) == 0xFFFE;
}

// The escaping both forms share. `in_quotes` adds the quotes and escapes what
// would end them; without it, combining marks stay too, so names read as
// written.
std::string escape(std::string_view text, bool in_quotes) {
  std::string out = in_quotes ? "\"" : "";
  out.reserve(text.size() + 2);
  const char* p = text.data();
  const char* end = p + text.size();
  while (p != end) {
    std::size_t length = utf8::sequence_length(p, end);
    std::uint32_t c = 0xFFFD;
    if (length == 0) {
      length = 1;
    } else {
      c = utf8::decode(p, length);
    }
    switch (c) {
      case '"': out += in_quotes ? "\\\"" : "\""; break;
      case '\\': out += in_quotes ? "\\\\" : "\\"; break;
      case '\0': out += "\\0"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: {
        const bool shown_as_is = !in_quotes && in(kCombining, c);
        if (!shown_as_is && (needs_unicode_escape(c) || (length == 1 && c == 0xFFFD))) {
          char buffer[16];
          std::snprintf(buffer, sizeof buffer, "\\u{%x}", c);
          out += buffer;
        } else {
          out.append(p, length);
        }
      }
    }
    p += length;
  }
  if (in_quotes) out += '"';
  return out;
}

}  // namespace

std::string quoted(std::string_view text) { return escape(text, true); }

std::string escape_for_display(std::string_view text) { return escape(text, false); }

}  // namespace json
