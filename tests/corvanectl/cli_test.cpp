#include "cli.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "test_support/fixed_ids.hpp"

namespace corvanectl {
namespace {

Handler exits_with(int code) {
  return [code](const Context&) -> CommandResult { return code; };
}

TEST(AddCommandTest, EntersTheCommandWithItsHandlerAndTexts) {
  CLI::App app;
  CommandTable table;
  const std::string title;
  const CommandDeclaration command =
      add_command(app, table, "command", "What it does", exits_with(4), {{"--title", title}});
  EXPECT_EQ(command.command().get_name(), "command");
  EXPECT_EQ(command.command().get_description(), "What it does");

  const CommandTable::Entry* entry = table.find(&command.command());
  ASSERT_NE(entry, nullptr);
  test_support::CountingIdSource ids;
  EXPECT_EQ(entry->run(Context{false, std::nullopt, tessil_contracts::Timestamp(), ids}), 4);
  ASSERT_EQ(entry->texts.size(), 1u);
  EXPECT_STREQ(entry->texts[0].name(), "--title");
}

TEST(AddCommandTest, GlobalOptionsMayFollowACommand) {
  for (const std::string line :
       {"--json command", "command --json", "group --json inner", "group inner --json"}) {
    SCOPED_TRACE(line);
    CLI::App app;
    bool json = false;
    app.add_flag("--json", json);
    CommandTable table;
    add_command(app, table, "command", "", exits_with(0));
    add_command(add_command_group(app, table, "group", ""), table, "inner", "", exits_with(0));
    app.parse(line);
    EXPECT_TRUE(json);
  }
}

TEST(AddCommandGroupTest, NeedsOneCommandAfterItAndHasNoHandler) {
  CLI::App app;
  CommandTable table;
  CLI::App& group = add_command_group(app, table, "group", "");
  add_command(group, table, "inner", "", exits_with(0));
  EXPECT_EQ(group.get_require_subcommand_min(), 1u);
  EXPECT_EQ(table.find(&group), nullptr);
  EXPECT_THROW(app.parse("group"), CLI::RequiredError);
  EXPECT_NO_THROW(app.parse("group inner"));
}

TEST(AddCommandTest, LeavesOutTheCommandsTheLineDoesNotName) {
  CLI::App app;
  CLI::App stand_in;
  CommandTable table;
  table.set_line({"named", "--json"}, stand_in);
  const CommandDeclaration named = add_command(app, table, "named", "", exits_with(1));
  const CommandDeclaration other = add_command(app, table, "other", "", exits_with(2));
  CLI::App& group = add_command_group(app, table, "group", "");
  const CommandDeclaration under_group = add_command(group, table, "named", "", exits_with(3));

  EXPECT_EQ(&other.command(), &stand_in);
  EXPECT_EQ(&group, &stand_in);
  EXPECT_EQ(&under_group.command(), &stand_in);
  const auto all = [](const CLI::App*) { return true; };
  ASSERT_EQ(app.get_subcommands(all).size(), 1u);
  EXPECT_EQ(app.get_subcommands(all).front(), &named.command());
  EXPECT_TRUE(stand_in.get_subcommands(all).empty());
  EXPECT_NE(table.find(&named.command()), nullptr);
  EXPECT_EQ(table.find(&stand_in), nullptr);
  EXPECT_NO_THROW(app.parse("named"));
}

// The settings a command family gives its options, as the parser applies them.
TEST(CommandDeclarationTest, OptionsParseAndShowAsDeclared) {
  struct Values {
    std::string positional;
    std::optional<std::string> from_environment;
    std::string title = "untitled";
    std::vector<std::string> facts;
  };
  const auto declare = [](CLI::App& app, CommandTable& table, Values& values) {
    CommandDeclaration command = add_command(app, table, "command", "", exits_with(0));
    command.add_option("POSITIONAL", values.positional).required();
    command.add_option("--from-env", values.from_environment)
        .type_name("FROM_ENV")
        .envname("CORVANECTL_DECLARATION_TEST");
    command.add_option("--title", values.title, "The title")
        .type_name("TITLE")
        .capture_default_str();
    command.add_option("--fact", values.facts).type_name("KEY=VALUE").no_extra_args();
    return command;
  };

  {
    CLI::App app;
    CommandTable table;
    Values values;
    const CommandDeclaration command = declare(app, table, values);
    const std::string help = command.command().help();
    for (const char* line :
         {"POSITIONAL TEXT REQUIRED", "--from-env FROM_ENV (Env:CORVANECTL_DECLARATION_TEST)",
          "--title TITLE=untitled", "--fact KEY=VALUE ..."}) {
      EXPECT_NE(help.find(line), std::string::npos) << line << "\n" << help;
    }
    ASSERT_EQ(::setenv("CORVANECTL_DECLARATION_TEST", "from the environment", 1), 0);
    app.parse("command p --fact a=1 --title T --fact b=2");
    ASSERT_EQ(::unsetenv("CORVANECTL_DECLARATION_TEST"), 0);
    EXPECT_EQ(values.positional, "p");
    EXPECT_EQ(values.from_environment, "from the environment");
    EXPECT_EQ(values.title, "T");
    EXPECT_EQ(values.facts, (std::vector<std::string>{"a=1", "b=2"}));
  }
  const struct {
    const char* line;
    const char* error;
  } errors[] = {
      {"command", "POSITIONAL is required"},
      {"command p --fact a=1 b=2", "The following argument was not expected: b=2"},
  };
  for (const auto& e : errors) {
    SCOPED_TRACE(e.line);
    CLI::App app;
    CommandTable table;
    Values values;
    declare(app, table, values);
    try {
      app.parse(e.line);
      ADD_FAILURE() << "parsed";
    } catch (const CLI::ParseError& error) {
      EXPECT_STREQ(error.what(), e.error);
    }
  }
}

}  // namespace
}  // namespace corvanectl
