/*
 * Advises the kernel to back the whole huge pages inside a buffer with huge pages, rounding the
 * start up and the end down; buffers under two huge pages are left alone.
 */
#include "json/huge_pages.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace json {

void prefer_huge_pages(void* data, std::size_t size) {
  if (size < 2 * kHugePage) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + size) & ~(kHugePage - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace json
