#include "json/huge_pages.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace json {

void prefer_huge_pages(void* data, std::size_t size) {
  constexpr std::uintptr_t kPage = kHugePage;
  if (size < 2 * kPage) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t last = (begin + size) & ~(kPage - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace json
