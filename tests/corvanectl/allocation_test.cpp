// The program's operator new (allocation.cpp, linked into this test too).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "json/huge_pages.hpp"

namespace {

bool on_huge_page_boundary(const void* block) {
  return reinterpret_cast<std::uintptr_t>(block) % json::kHugePage == 0;
}

TEST(AllocationTest, LargeBlocksStartOnAHugePageBoundary) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's operator new is kept";
#endif
  for (const std::size_t size :
       {2 * json::kHugePage, 2 * json::kHugePage + 1, std::size_t{27} << 20}) {
    SCOPED_TRACE(size);
    void* block = ::operator new(size);
    EXPECT_TRUE(on_huge_page_boundary(block));
    std::memset(block, 0xa5, size);  // all of it is usable
    ::operator delete(block, size);
  }
  // The containers a template is read into get them the same way.
  std::string text;
  text.resize(std::size_t{5} << 20);
  EXPECT_TRUE(on_huge_page_boundary(text.data()));
  std::vector<std::uint32_t> table(std::size_t{1} << 20);
  EXPECT_TRUE(on_huge_page_boundary(table.data()));
}

TEST(AllocationTest, EveryFormOfNewIsReleasedByItsDelete) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{24}, 3 * json::kHugePage}) {
    SCOPED_TRACE(size);
    void* single = ::operator new(size);
    ::operator delete(single);
    char* array = new char[size + 1];
    delete[] array;
    void* nothrow = ::operator new(size, std::nothrow);
    ASSERT_NE(nothrow, nullptr);
    ::operator delete(nothrow, std::nothrow);
  }
}

int handler_calls = 0;

TEST(AllocationTest, AsksTheNewHandlerBeforeGivingUp) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's operator new is kept, and ends the process instead";
#endif
  handler_calls = 0;
  // The handler frees nothing; removing itself makes the next failure final.
  std::set_new_handler([] {
    ++handler_calls;
    std::set_new_handler(nullptr);
  });
  // More than any machine has, yet small enough to try.
  const std::size_t too_large = std::size_t{1} << 60;
  EXPECT_THROW(static_cast<void>(::operator new(too_large)), std::bad_alloc);
  EXPECT_EQ(handler_calls, 1);
  EXPECT_EQ(::operator new(too_large, std::nothrow), nullptr);
  EXPECT_EQ(std::get_new_handler(), nullptr);
}

}  // namespace
