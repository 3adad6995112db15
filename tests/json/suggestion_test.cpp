#include "json/suggestion.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string_view>

namespace json {
namespace {

TEST(SuggestionTest, CountsInsertionsDeletionsSubstitutionsAndSwaps) {
  const struct {
    std::string_view from;
    std::string_view to;
    std::size_t distance;
  } cases[] = {
      {"when", "when", 0},  {"wehn", "when", 1}, {"fatcs", "facts", 1}, {"whe", "when", 1},
      {"whenn", "when", 1}, {"wxen", "when", 1}, {"", "when", 4},       {"abc", "cba", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + std::string(c.to));
    EXPECT_EQ(edit_distance(c.from, c.to), c.distance);
  }
}

TEST(SuggestionTest, GuessesOnlyANameCloseForItsLength) {
  constexpr std::array<std::string_view, 4> kNames = {"from", "to", "when", "facts"};
  const struct {
    std::string_view word;
    std::optional<std::string_view> guess;
  } cases[] = {
      {"wehn", "when"},
      {"fatcs", "facts"},
      {"form", "from"},
      {"comment", std::nullopt},
      // Two edits are too many for a name of four bytes, one too many for two.
      {"wxyn", std::nullopt},
      {"tx", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(closest_name(c.word, kNames), c.guess);
  }
}

}  // namespace
}  // namespace json
