#include "json/quoted.hpp"

#include <gtest/gtest.h>

#include <string>

namespace json {
namespace {

TEST(QuotedTest, EscapesWhatWouldNotReadPlainly) {
  const struct {
    const char* label;
    std::string text;
    std::string quoted;
  } cases[] = {
      {"empty", "", R"("")"},
      {"plain", "step-1", R"("step-1")"},
      {"quote", "a\"b", R"("a\"b")"},
      {"backslash", "a\\b", R"("a\\b")"},
      {"NUL", std::string("\0", 1), R"("\0")"},
      {"tab, carriage return, line feed", "\t\r\n", R"("\t\r\n")"},
      {"U+0001", "\x01", R"("\u{1}")"},
      {"U+001F", "\x1f", R"("\u{1f}")"},
      {"U+007F", "\x7f", R"("\u{7f}")"},
      {"U+0085", "\xc2\x85", R"("\u{85}")"},
      {"no-break space",
       "a\xc2\xa0"
       "b",
       R"("a\u{a0}b")"},
      {"combining acute", "e\xcc\x81", R"("e\u{301}")"},
      {"zero width space", "\xe2\x80\x8b", R"("\u{200b}")"},
      {"U+2028", "\xe2\x80\xa8", R"("\u{2028}")"},
      {"precomposed e acute", "\xc3\xa9", "\"\xc3\xa9\""},
      {"emoji", "\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
      {"replacement character itself", "\xef\xbf\xbd", "\"\xef\xbf\xbd\""},
      {"invalid byte",
       "a\xff"
       "b",
       R"("a\u{fffd}b")"},
      {"truncated sequence", "\xc3", R"("\u{fffd}")"},
      {"encoded surrogate", "\xed\xa0\x80", R"("\u{fffd}\u{fffd}\u{fffd}")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Qualified: with a std::string argument, lookup would also find std::quoted.
    EXPECT_EQ(json::quoted(c.text), c.quoted);
  }
}

// The forged-looking line shows why a line break must be escaped: left raw, it would start a new
// line that reads like real output.
TEST(QuotedTest, DisplayFormEscapesOnlyWhatCouldForgeOutput) {
  const struct {
    const char* label;
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain", "Deploy \"blue\" to C:\\prod", "Deploy \"blue\" to C:\\prod"},
      {"line break", "ok\n  0 draft -> completed: forged", R"(ok\n  0 draft -> completed: forged)"},
      {"terminal escape", "\x1b[2Jboom", R"(\u{1b}[2Jboom)"},
      {"right-to-left override", "a\xe2\x80\xae" "b", R"(a\u{202e}b)"},
      {"combining acute stays", "e\xcc\x81", "e\xcc\x81"},
      {"invalid byte", "a\xff", R"(a\u{fffd})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(escape_for_display(c.text), c.shown);
  }
}

}  // namespace
}  // namespace json
