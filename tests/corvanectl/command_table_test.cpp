/*
 * Checks TextOption::is_valid for options whose value is a single string, an optional string or a
 * vector of strings, each paired with an option name. A value passes when it is well-formed UTF-8.
 * An absent optional and an empty vector both pass, while a single broken element fails the whole
 * vector. The broken value ends on a byte that begins a two-byte character, with nothing after it.
 */
#include "command_table.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace corvanectl {
namespace {

TEST(TextOptionTest, AcceptsOnlyValuesThatAreUtf8) {
  const std::string text = "caf\u00e9";
  const std::string broken = "caf\xc3";
  const std::string empty;
  const std::optional<std::string> absent;
  const std::optional<std::string> present_text = text;
  const std::optional<std::string> present_broken = broken;
  const std::vector<std::string> no_values;
  const std::vector<std::string> texts = {"a=1", text};
  const std::vector<std::string> one_broken = {"a=1", broken, "b=2"};
  const struct {
    const char* label;
    TextOption option;
    bool valid;
  } cases[] = {
      {"text", {"--title", text}, true},
      {"broken text", {"--title", broken}, false},
      {"empty text", {"--title", empty}, true},
      {"option not given", {"--scope", absent}, true},
      {"optional text", {"--scope", present_text}, true},
      {"optional broken text", {"--scope", present_broken}, false},
      {"no repeated values", {"--fact", no_values}, true},
      {"repeated texts", {"--fact", texts}, true},
      {"one repeated value broken", {"--fact", one_broken}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.option.is_valid(), c.valid);
  }
  // The name given when the option was built comes back unchanged.
  EXPECT_STREQ(cases[0].option.name(), "--title");
}

}  // namespace
}  // namespace corvanectl
