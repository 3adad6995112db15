// The program's operator new: large blocks start on a huge-page boundary.
//
// The buffers a large template is read into (its text, the steps and edges
// read from it, the step index) ask for huge pages (json::prefer_huge_pages),
// but the system can only put huge pages behind whole, aligned 2 MiB stretches
// of a block. The C library's large blocks start just past a small-page
// boundary, so up to 2 MiB at the head of each stayed on small pages: a
// thousand or more page faults for a 10^5-step template, about a sixth of
// `validate`'s time. Aligned, only the tail can be left over. The stretch
// skipped before an aligned block is never touched, so it costs address space,
// not memory.
//
// Under AddressSanitizer the sanitizer's own operator new stays: it must see
// every block from allocation to release.

#if !defined(__SANITIZE_ADDRESS__)

#include <cstdlib>
#include <new>

#include "json/huge_pages.hpp"

namespace {

// Smaller blocks are never asked for huge pages (see prefer_huge_pages), so
// aligning them would gain nothing.
constexpr std::size_t kAlignFrom = 2 * json::kHugePage;

void* try_allocate(std::size_t size) {
  if (size < kAlignFrom) return std::malloc(size == 0 ? 1 : size);
  void* block = nullptr;
  return ::posix_memalign(&block, json::kHugePage, size) == 0 ? block : nullptr;
}

}  // namespace

// The other forms of new and delete in the C++ runtime (arrays, nothrow)
// call these, and every block is the C library's, so free releases any.
void* operator new(std::size_t size) {
  while (true) {
    if (void* block = try_allocate(size)) return block;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

#endif
