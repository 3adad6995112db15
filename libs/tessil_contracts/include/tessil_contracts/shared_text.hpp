#pragma once
// An immutable text whose copies share one buffer. A long run keeps a policy
// decision with every check it passes, and the texts in it (the deciding
// rule's id and name, the explanation) are mostly the same from one check to
// the next: held as shared texts, they are stored once.

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace tessil_contracts {

class SharedText {
 public:
  SharedText() = default;
  // Implicit, so that a text can be given wherever a shared one is kept.
  SharedText(std::string_view text);  // NOLINT
  SharedText(const std::string& text) : SharedText(std::string_view(text)) {}  // NOLINT
  SharedText(const char* text) : SharedText(std::string_view(text)) {}  // NOLINT

  [[nodiscard]] std::string_view view() const { return {bytes_.get(), size_}; }
  operator std::string_view() const { return view(); }  // NOLINT: used where a view is
  [[nodiscard]] std::string to_string() const { return std::string(view()); }
  [[nodiscard]] bool empty() const { return view().empty(); }
  [[nodiscard]] std::size_t size() const { return view().size(); }

  // By content, whether or not the buffer is shared.
  friend bool operator==(const SharedText& a, const SharedText& b) { return a.view() == b.view(); }
  friend bool operator==(const SharedText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const SharedText& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const SharedText& a, const char* b) { return a.view() == b; }
  friend std::ostream& operator<<(std::ostream& out, const SharedText& text);

 private:
  // The count of copies lives apart from the bytes, which start a cache line
  // of their own, and reading the text never touches the count. A copy made
  // on one thread while another reads the text (the engine's records are
  // hashed on a second thread) then does not pull the line the reader is
  // using away from it at every copy.
  std::shared_ptr<const char> bytes_;
  std::size_t size_ = 0;
};

}  // namespace tessil_contracts
