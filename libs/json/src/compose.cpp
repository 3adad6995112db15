#include "json/compose.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "json/utf8.hpp"

namespace json {
namespace {

// The combining marks that compose, in the column order of kCompositions.
constexpr std::array<std::uint32_t, 7> kMarks = {0x0300, 0x0301, 0x0302, 0x0303,
                                                 0x0308, 0x030A, 0x030C};

struct Composition {
  char base;
  // The precomposed character for the base followed by each of kMarks; 0 where
  // the pair stays two characters.
  std::array<std::uint16_t, kMarks.size()> composed;
};

// A fixed subset of Unicode canonical composition, not full NFC: signatures made
// elsewhere were computed with exactly these pairs, so the table must not grow.
constexpr std::array<Composition, 20> kCompositions = {{
    {'A', {0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0}},
    {'a', {0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0}},
    {'E', {0x00C8, 0x00C9, 0x00CA, 0, 0x00CB, 0, 0}},
    {'e', {0x00E8, 0x00E9, 0x00EA, 0, 0x00EB, 0, 0}},
    {'I', {0x00CC, 0x00CD, 0x00CE, 0, 0x00CF, 0, 0}},
    {'i', {0x00EC, 0x00ED, 0x00EE, 0, 0x00EF, 0, 0}},
    {'O', {0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0, 0}},
    {'o', {0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0, 0}},
    {'U', {0x00D9, 0x00DA, 0x00DB, 0, 0x00DC, 0, 0}},
    {'u', {0x00F9, 0x00FA, 0x00FB, 0, 0x00FC, 0, 0}},
    {'N', {0, 0, 0, 0x00D1, 0, 0, 0}},
    {'n', {0, 0, 0, 0x00F1, 0, 0, 0}},
    {'Y', {0, 0x00DD, 0, 0, 0, 0, 0}},
    {'y', {0, 0x00FD, 0, 0, 0x00FF, 0, 0}},
    {'C', {0, 0, 0, 0, 0, 0, 0x010C}},
    {'c', {0, 0, 0, 0, 0, 0, 0x010D}},
    {'S', {0, 0, 0, 0, 0, 0, 0x0160}},
    {'s', {0, 0, 0, 0, 0, 0, 0x0161}},
    {'Z', {0, 0, 0, 0, 0, 0, 0x017D}},
    {'z', {0, 0, 0, 0, 0, 0, 0x017E}},
}};

// The precomposed character for `base` followed by `mark`, or 0 when the pair
// does not compose.
std::uint32_t composition_of(char base, std::uint32_t mark) {
  const auto column = std::find(kMarks.begin(), kMarks.end(), mark);
  if (column == kMarks.end()) return 0;
  for (const Composition& row : kCompositions) {
    if (row.base == base) return row.composed[static_cast<std::size_t>(column - kMarks.begin())];
  }
  return 0;
}

}  // namespace

// Every base is ASCII and every listed mark is a two-byte sequence starting
// 0xCC; no byte of a multi-byte character is ASCII, so stepping over bytes
// meets exactly the bases a scan by characters meets.
std::string compose(std::string_view text) {
  if (!may_compose(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) < 0x80 && i + 2 < text.size() && text[i + 1] == '\xCC') {
      const auto low = static_cast<unsigned char>(text[i + 2]);
      const std::uint32_t composed =
          (low & 0xC0) == 0x80 ? composition_of(c, 0x0300 | (low & 0x3Fu)) : 0;
      if (composed != 0) {
        utf8::append(out, composed);
        i += 2;  // the mark is used up and never combines again
        continue;
      }
    }
    out += c;
  }
  return out;
}

}  // namespace json
