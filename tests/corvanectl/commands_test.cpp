#include "commands.hpp"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "command_table.hpp"

namespace corvanectl {
namespace {

// Every command below `parent`, depth first, in declaration order, each named
// by its path from the program ("policy sign").
void collect(const CLI::App& parent, const std::string& prefix,
             std::vector<std::pair<std::string, const CLI::App*>>& commands) {
  for (const CLI::App* command : parent.get_subcommands([](const CLI::App*) { return true; })) {
    const std::string path = prefix + command->get_name();
    commands.emplace_back(path, command);
    collect(*command, path + " ", commands);
  }
}

// Every command the program declares, each named by its path from the program.
std::vector<std::pair<std::string, const CLI::App*>> declared_commands(CLI::App& app,
                                                                       CommandTable& table) {
  for (const CommandEntry& command : kCommands) command.declare(app, table);
  std::vector<std::pair<std::string, const CLI::App*>> commands;
  collect(app, "", commands);
  return commands;
}

// A line of the program ends in one of its commands; the one it ends in must
// have its own handler, and a command that only groups others must not be
// able to end a line.
TEST(CommandsTest, EveryCommandALineCanEndInHasItsHandler) {
  CLI::App app;
  CommandTable table;
  for (const auto& [path, command] : declared_commands(app, table)) {
    SCOPED_TRACE(path);
    if (command->get_subcommands([](const CLI::App*) { return true; }).empty()) {
      const CommandTable::Entry* entry = table.find(command);
      ASSERT_NE(entry, nullptr);
      EXPECT_TRUE(entry->run);
    } else {
      EXPECT_EQ(table.find(command), nullptr);
      EXPECT_GE(command->get_require_subcommand_min(), 1u);
    }
  }
}

// Each entry's name is the one its declaration adds, so that a line naming the
// command finds it.
TEST(CommandsTest, EachIsAddedUnderTheNameItsEntryGives) {
  for (const CommandEntry& command : kCommands) {
    SCOPED_TRACE(command.name);
    CLI::App app;
    CommandTable table;
    command.declare(app, table);
    const auto added = app.get_subcommands([](const CLI::App*) { return true; });
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added.front()->get_name(), command.name);
  }
}

TEST(CommandsTest, AreDeclaredInTheOrderTheHelpListsThem) {
  CLI::App app;
  CommandTable table;
  std::vector<std::string> paths;
  for (const auto& [path, command] : declared_commands(app, table)) paths.push_back(path);
  EXPECT_EQ(paths, (std::vector<std::string>{
                       "validate", "sign", "verify", "simulate", "run", "keygen", "policy",
                       "policy keygen", "policy trust-key", "policy list-trust", "policy sign"}));
}

}  // namespace
}  // namespace corvanectl
