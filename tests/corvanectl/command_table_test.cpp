#include "command_table.hpp"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "test_support/fixed_ids.hpp"

namespace corvanectl {
namespace {

TEST(CommandTableTest, FindsTheHandlerOfEachCommandEnteredAndNothingElse) {
  CLI::App app;
  CLI::App* first = app.add_subcommand("first");
  CLI::App* second = app.add_subcommand("second");
  CLI::App* group = app.add_subcommand("group");
  CLI::App* inner = group->add_subcommand("inner");
  CommandTable table;
  table.add(*first, [](const Context&) { return 1; }, {});
  table.add(*second, [](const Context&) { return 2; }, {});
  table.add(*inner, [](const Context&) { return 3; }, {});

  test_support::CountingIdSource ids;
  const Context context{false, std::nullopt, tessil_contracts::Timestamp(), ids};
  const struct {
    const char* label;
    const CLI::App* command;
    int exit_code;
  } cases[] = {{"first", first, 1}, {"second", second, 2}, {"inside a group", inner, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const CommandTable::Entry* entry = table.find(c.command);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->command, c.command);
    EXPECT_EQ(entry->run(context), c.exit_code);
  }
  EXPECT_EQ(table.find(group), nullptr);
  EXPECT_EQ(table.find(&app), nullptr);
}

TEST(CommandTableTest, KeepsTheTextOptionsOfEachCommandInOrder) {
  CLI::App app;
  CLI::App* command = app.add_subcommand("command");
  const std::string title = "t";
  const std::vector<std::string> facts;
  CommandTable table;
  table.add(*command, [](const Context&) { return 0; }, {{"--title", title}, {"--fact", facts}});
  const CommandTable::Entry* entry = table.find(command);
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry->texts.size(), 2u);
  EXPECT_STREQ(entry->texts[0].name(), "--title");
  EXPECT_STREQ(entry->texts[1].name(), "--fact");
}

TEST(CommandTableTest, KeepsALongAboutForTheCommandsGivenOne) {
  CLI::App app;
  CLI::App* described = app.add_subcommand("described", "Short");
  CLI::App* plain = app.add_subcommand("plain", "Short too");
  CommandTable table;
  table.set_long_about(*described, "Short.\n\nAnd the rest.");
  ASSERT_NE(table.long_about(described), nullptr);
  EXPECT_EQ(*table.long_about(described), "Short.\n\nAnd the rest.");
  EXPECT_EQ(table.long_about(plain), nullptr);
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

TEST(CommandTableTest, LeavesOutUnderTheStandInWhatTheLineDoesNotName) {
  CLI::App app;
  CLI::App stand_in;
  CommandTable table;
  EXPECT_EQ(table.stand_in_for(app, "run"), nullptr);  // no line yet: every command
  table.set_line({"sign"});
  EXPECT_EQ(table.stand_in_for(app, "run"), nullptr);  // by name alone, but there
  table.set_line({"--json", "policy", "sign", "--in", "run.json"}, stand_in);
  EXPECT_EQ(table.stand_in_for(app, "policy"), nullptr);
  EXPECT_EQ(table.stand_in_for(app, "sign"), nullptr);
  EXPECT_TRUE(table.in_full("sign"));
  EXPECT_EQ(table.stand_in_for(app, "run"), &stand_in);
  EXPECT_EQ(table.stand_in_for(app, "validate"), &stand_in);
  // Under a group that was left out, even a command the line names.
  EXPECT_EQ(table.stand_in_for(stand_in, "sign"), &stand_in);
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
