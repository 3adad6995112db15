#include "command_table.hpp"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "test_support/fixed_ids.hpp"

namespace corvanectl {
namespace {

TEST(CommandTableTest, FindsTheHandlerOfEachAddedCommandAndNothingElse) {
  CLI::App app;
  CommandTable table;
  CLI::App* first = table.add_command(app, "first", "The first", [](const Context&) { return 1; });
  CLI::App* second =
      table.add_command(app, "second", "The second", [](const Context&) { return 2; });
  CLI::App* group = add_command_group(app, "group", "Groups others");
  CLI::App* inner = table.add_command(*group, "inner", "Inside", [](const Context&) { return 3; });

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

TEST(CommandTableTest, GlobalOptionsMayFollowACommand) {
  for (const std::string line :
       {"--json command", "command --json", "group --json inner", "group inner --json"}) {
    SCOPED_TRACE(line);
    CLI::App app;
    bool json = false;
    app.add_flag("--json", json);
    CommandTable table;
    table.add_command(app, "command", "", [](const Context&) { return 0; });
    CLI::App* group = add_command_group(app, "group", "");
    table.add_command(*group, "inner", "", [](const Context&) { return 0; });
    app.parse(line);
    EXPECT_TRUE(json);
  }
}

TEST(CommandTableTest, AGroupNeedsOneCommandAfterIt) {
  CLI::App app;
  CommandTable table;
  CLI::App* group = add_command_group(app, "group", "");
  table.add_command(*group, "inner", "", [](const Context&) { return 0; });
  EXPECT_EQ(group->get_require_subcommand_min(), 1u);
  EXPECT_THROW(app.parse("group"), CLI::RequiredError);
  EXPECT_NO_THROW(app.parse("group inner"));
}

TEST(CommandTableTest, KeepsALongAboutForTheCommandsGivenOne) {
  CLI::App app;
  CommandTable table;
  CLI::App* described =
      table.add_command(app, "described", "Short", [](const Context&) { return 0; });
  CLI::App* plain = table.add_command(app, "plain", "Short too", [](const Context&) { return 0; });
  table.set_long_about(described, "Short.\n\nAnd the rest.");
  ASSERT_NE(table.long_about(described), nullptr);
  EXPECT_EQ(*table.long_about(described), "Short.\n\nAnd the rest.");
  EXPECT_EQ(table.long_about(plain), nullptr);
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
