#include "tessil_contracts/shared_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace tessil_contracts {
namespace {

TEST(SharedTextTest, CopiesShareTheBytesAndKeepThemAlive) {
  std::string original = "matched rule r-1 (allow) in ruleset corvane-default";
  const SharedText* copy = nullptr;
  {
    const SharedText text(original);
    original.assign(original.size(), 'x');  // the text is its own copy
    copy = new SharedText(text);
    EXPECT_EQ(copy->view().data(), text.view().data());
  }
  EXPECT_EQ(*copy, "matched rule r-1 (allow) in ruleset corvane-default");
  delete copy;
}

// The bytes start a cache line of their own, away from the count of copies
// that every copy changes.
TEST(SharedTextTest, TextsKeepTheirBytesExactly) {
  const std::string with_nul("a\0b", 3);
  const std::string one_line(64, 'y');
  const std::string past_a_line(65, 'z');
  for (const std::string_view bytes :
       {std::string_view("r"), std::string_view(with_nul), std::string_view(one_line),
        std::string_view(past_a_line)}) {
    SCOPED_TRACE(bytes.size());
    const SharedText text(bytes);
    EXPECT_EQ(text.view(), bytes);
    EXPECT_EQ(text.size(), bytes.size());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(text.view().data()) % 64, 0u);
  }
  const SharedText empty("");
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty, SharedText());
}

}  // namespace
}  // namespace tessil_contracts
