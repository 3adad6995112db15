#include "json/compose.hpp"

#include <gtest/gtest.h>

#include <string>

namespace json {
namespace {

// A byte 0xCC after a base letter starts a mark only when a continuation byte
// follows it; any other byte there leaves the text as it is, so a text that
// is not UTF-8 never turns into a letter it does not hold.
TEST(ComposeTest, ComposesOnlyAWholeMarkAfterALetter) {
  const struct {
    const char* label;
    std::string text;
    std::string composed;
  } cases[] = {
      {"e and acute accent", "e\xCC\x81", "\xC3\xA9"},
      {"the mark is used once", "e\xCC\x81\xCC\x81", "\xC3\xA9\xCC\x81"},
      {"control byte after 0xCC", "e\xCC\x01", "e\xCC\x01"},
      {"ASCII letter after 0xCC", "e\xCC\x41", "e\xCC\x41"},
      {"0xCC at the end", "e\xCC", "e\xCC"},
      {"lead byte after 0xCC", "e\xCC\xCC\x81", "e\xCC\xCC\x81"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(compose(c.text), c.composed);
  }
}

}  // namespace
}  // namespace json
