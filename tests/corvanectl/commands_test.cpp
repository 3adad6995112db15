#include "commands.hpp"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <string>
#include <utility>
#include <vector>

#include "command_table.hpp"

namespace corvanectl {
namespace {

// The commands directly under `parent`, in declaration order.
std::vector<const CLI::App*> commands_under(const CLI::App& parent) {
  return parent.get_subcommands([](const CLI::App*) { return true; });
}

// Every command below `parent`, depth first, in declaration order, each named
// by its path from the program ("policy sign").
void collect(const CLI::App& parent, const std::string& prefix,
             std::vector<std::pair<std::string, const CLI::App*>>& commands) {
  for (const CLI::App* command : commands_under(parent)) {
    const std::string path = prefix + command->get_name();
    commands.emplace_back(path, command);
    collect(*command, path + " ", commands);
  }
}

// Every command the program declares, each named by its path from the program.
std::vector<std::pair<std::string, const CLI::App*>> declared_commands(CLI::App& app,
                                                                       CommandTable& table) {
  for (DeclareCommand* declare : kCommands) declare(app, table);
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
    const bool groups = !commands_under(*command).empty();
    EXPECT_EQ(command->get_require_subcommand_min() > 0, groups);
    EXPECT_EQ(table.find(command) != nullptr, !groups);
  }
}

TEST(CommandsTest, AreDeclaredInTheOrderTheHelpListsThem) {
  CLI::App app;
  CommandTable table;
  std::vector<std::string> paths;
  for (const auto& [path, command] : declared_commands(app, table)) paths.push_back(path);
  EXPECT_EQ(paths, (std::vector<std::string>{
                       "validate", "lint", "sign", "verify", "simulate", "graph", "run", "instance",
                       "instance show", "instance verify", "instance complete", "instance approve",
                       "instance reject", "instance fire-timer", "instance cancel", "keygen",
                       "public-key", "policy", "policy keygen", "policy trust-key",
                       "policy list-trust", "policy sign", "policy eval", "policy test"}));
}

}  // namespace
}  // namespace corvanectl
