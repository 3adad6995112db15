#pragma once
// Joining a few texts into one string sized for them all: reasons and
// explanations are made with every record of a run, where a chain of `+`
// would allocate and copy at each step.

#include <initializer_list>
#include <string>
#include <string_view>

namespace tessil_contracts {

inline std::string concatenate(std::initializer_list<std::string_view> pieces) {
  std::size_t length = 0;
  for (const std::string_view piece : pieces) length += piece.size();
  std::string text;
  text.reserve(length);
  for (const std::string_view piece : pieces) text += piece;
  return text;
}

}  // namespace tessil_contracts
