#pragma once
// The composed form of a text: each common accented Latin letter written as a
// letter followed by its combining mark becomes the one precomposed character
// (a fixed table, not full Unicode composition). Both spellings look alike and
// are signed and hashed alike, so a text compared or shown after its
// signature was checked must be the composed one.

#include <string>
#include <string_view>

namespace json {

// The composed form of `text`: scanning by characters, a listed base letter
// followed by one of its listed combining marks becomes the precomposed
// character, and a replaced pair never combines with a further mark. Every
// other sequence, and every text that is not UTF-8, passes through unchanged.
std::string compose(std::string_view text);

// False only when compose(text) == text for certain, cheaply: every pair that
// composes holds the byte 0xCC, which ASCII and most other texts lack.
inline bool may_compose(std::string_view text) {
  return text.find('\xCC') != std::string_view::npos;
}

}  // namespace json
