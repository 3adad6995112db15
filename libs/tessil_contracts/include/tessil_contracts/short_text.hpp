#pragma once
// A text of at most N characters held in place. Ids, instants and hashes are
// written with every record of a run; a heap string for each would cost more
// than writing it.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tessil_contracts {

template <std::size_t N>
class ShortText {
 public:
  // Room for N characters; the writer says how many it used.
  char* data() { return chars_.data(); }
  void set_size(std::size_t size) { size_ = size; }

  std::string_view view() const { return {chars_.data(), size_}; }
  operator std::string_view() const { return view(); }  // NOLINT: used where a view is
  std::string to_string() const { return std::string(view()); }

 private:
  std::array<char, N> chars_;
  std::size_t size_ = 0;
};

}  // namespace tessil_contracts
