/*
 * EnumNames holds one row of names per enum value: a JSON name and a debug name, in the enum's
 * declared order. The tests check naming, lookup and reading. Lookup and reading match the JSON
 * name only, and a refused read lists every JSON name.
 */
#include "json/enum_names.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace json {
namespace {

enum class Colour { Red, DarkBlue };

constexpr EnumNames<Colour, 2> kColourNames{{"red", "dark_blue"}, {"Red", "DarkBlue"}};

TEST(EnumNamesTest, NamesEachValueFromItsRow) {
  EXPECT_EQ(kColourNames.json_name(Colour::DarkBlue), "dark_blue");
  EXPECT_EQ(kColourNames.debug_name(Colour::DarkBlue), "DarkBlue");
  EXPECT_EQ(kColourNames.to_json(Colour::Red), Value("red"));
}

TEST(EnumNamesTest, FindsValuesByTheirJsonNameOnly) {
  EXPECT_EQ(kColourNames.find("dark_blue"), Colour::DarkBlue);
  EXPECT_EQ(kColourNames.find("red"), Colour::Red);
  EXPECT_EQ(kColourNames.find("Red"), std::nullopt);
  EXPECT_EQ(kColourNames.find(""), std::nullopt);
}

TEST(EnumNamesTest, ReadsJsonNamesAndListsThemWhenRefusing) {
  auto document = Document::parse(R"(["dark_blue", "blue"])");
  ASSERT_TRUE(document.has_value()) << document.error().message();
  auto colour = kColourNames.read(document->root().element(0));
  ASSERT_TRUE(colour.has_value()) << colour.error().message();
  EXPECT_EQ(*colour, Colour::DarkBlue);

  auto unknown = kColourNames.read(document->root().element(1));
  ASSERT_FALSE(unknown.has_value());
  // Column 15 is where `"blue"` starts, because `["dark_blue", ` takes fourteen bytes. So the
  // error points at the refused string rather than at the array.
  EXPECT_EQ(unknown.error().message(),
            "unknown variant `blue`, expected `red` or `dark_blue` at line 1 column 15");
}

}  // namespace
}  // namespace json
