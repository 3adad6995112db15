#pragma once
// Large buffers that a reader fills once, front to back (a file's text, the
// records read from it), are cheaper on huge pages: one page fault per 2 MiB
// instead of one per 4 KiB, and faults are most of the cost of reading a large
// template.

#include <cstddef>
#include <vector>

namespace json {

// The size of a huge page on x86-64 and the usual arm64 set-up.
inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Asks for huge pages behind the whole 2 MiB pages inside `data`..`data+size`.
// Call it before the buffer is first written. Only a hint: where the system
// refuses, or the buffer is small, nothing changes.
void prefer_huge_pages(void* data, std::size_t size);

// `count` copies of `value` in a new vector asked for huge pages first.
template <typename T>
std::vector<T> filled_vector(std::size_t count, const T& value) {
  std::vector<T> items;
  items.reserve(count);
  prefer_huge_pages(items.data(), count * sizeof(T));
  items.assign(count, value);
  return items;
}

}  // namespace json
