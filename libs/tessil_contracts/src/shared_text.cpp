#include "tessil_contracts/shared_text.hpp"

#include <cstring>
#include <new>
#include <ostream>

namespace tessil_contracts {
namespace {

constexpr std::align_val_t kCacheLine{64};

struct ReleaseBytes {
  void operator()(const char* bytes) const {
    ::operator delete(const_cast<char*>(bytes), kCacheLine);
  }
};

}  // namespace

SharedText::SharedText(std::string_view text) {
  if (text.empty()) return;
  const auto line = static_cast<std::size_t>(kCacheLine);
  char* bytes = static_cast<char*>(::operator new((text.size() + line - 1) / line * line, kCacheLine));
  std::memcpy(bytes, text.data(), text.size());
  // Should the count's allocation fail, the bytes are released.
  bytes_ = std::shared_ptr<const char>(bytes, ReleaseBytes{});
  size_ = text.size();
}

std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.view(); }

}  // namespace tessil_contracts
