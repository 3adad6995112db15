#include "commands.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "command_table.hpp"

namespace corvanectl {
namespace {

// Every command below `parent`, depth first, in declaration order, each named
// by its path from the program ("policy sign").
void collect(const DeclaredCommand& parent, const std::string& prefix,
             std::vector<std::pair<std::string, const DeclaredCommand*>>& commands) {
  for (const auto& command : parent.commands) {
    const std::string path = prefix + command->name;
    commands.emplace_back(path, command.get());
    collect(*command, path + " ", commands);
  }
}

// Every command the program declares, each named by its path from the program.
std::vector<std::pair<std::string, const DeclaredCommand*>> declared_commands(CommandTable& table) {
  for (const CommandEntry& command : kCommands) command.declare(table.root(), table);
  std::vector<std::pair<std::string, const DeclaredCommand*>> commands;
  collect(table.root(), "", commands);
  return commands;
}

// A line of the program ends in one of its commands; the one it ends in must
// have its own handler, and a command that only groups others must not be
// able to end a line.
TEST(CommandsTest, EveryCommandALineCanEndInHasItsHandler) {
  CommandTable table;
  for (const auto& [path, command] : declared_commands(table)) {
    SCOPED_TRACE(path);
    if (command->commands.empty()) {
      EXPECT_FALSE(command->group);
      EXPECT_TRUE(command->run);
    } else {
      EXPECT_TRUE(command->group);
      EXPECT_FALSE(command->run);
    }
  }
}

// Each entry's name is the one its declaration adds, so that a line naming the
// command finds it.
TEST(CommandsTest, EachIsAddedUnderTheNameItsEntryGives) {
  for (const CommandEntry& command : kCommands) {
    SCOPED_TRACE(command.name);
    CommandTable table;
    command.declare(table.root(), table);
    ASSERT_EQ(table.root().commands.size(), 1u);
    EXPECT_STREQ(table.root().commands.front()->name, command.name);
  }
}

TEST(CommandsTest, AreDeclaredInTheOrderTheHelpListsThem) {
  CommandTable table;
  std::vector<std::string> paths;
  for (const auto& [path, command] : declared_commands(table)) paths.push_back(path);
  EXPECT_EQ(paths, (std::vector<std::string>{
                       "validate", "sign", "verify", "simulate", "run", "keygen", "policy",
                       "policy keygen", "policy trust-key", "policy list-trust", "policy sign"}));
}

}  // namespace
}  // namespace corvanectl
