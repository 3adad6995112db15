#include "command_table.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvanectl {
namespace {

TEST(DeclaredCommandTest, FindsTheCommandsUnderIt) {
  DeclaredCommand root{.name = "program", .about = ""};
  root.commands.push_back(std::make_unique<DeclaredCommand>(DeclaredCommand{.name = "first", .about = ""}));
  root.commands.push_back(std::make_unique<DeclaredCommand>(DeclaredCommand{.name = "group", .about = ""}));
  root.commands.back()->commands.push_back(
      std::make_unique<DeclaredCommand>(DeclaredCommand{.name = "inner", .about = ""}));

  ASSERT_NE(root.find("first"), nullptr);
  EXPECT_EQ(root.find("first")->name, std::string_view("first"));
  EXPECT_EQ(root.find("inner"), nullptr);  // only directly under it
  EXPECT_EQ(root.find("firs"), nullptr);
  EXPECT_NE(root.find("group")->find("inner"), nullptr);
}

TEST(CommandTableTest, DeclaresInFullOnlyTheCommandsTheLineNames) {
  CommandTable table;
  EXPECT_TRUE(table.in_full("run"));  // no line yet: every command
  table.set_line({"--json", "policy", "sign", "--in", "run.json"});
  EXPECT_TRUE(table.in_full("policy"));
  EXPECT_TRUE(table.in_full("sign"));
  EXPECT_FALSE(table.in_full("run"));  // part of a word is not the word
  EXPECT_FALSE(table.in_full("validate"));
}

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
  EXPECT_STREQ(cases[0].option.name(), "--title");
}

}  // namespace
}  // namespace corvanectl
