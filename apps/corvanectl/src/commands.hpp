#pragma once
// Every command of the program, in one list. A command family's file declares
// each of its commands (name, options, which of them hold text, handler) in
// one function of the shape below. Adding a command is that function, in its
// family's file, and its line in kCommands (with its declaration above).

#include <array>

namespace CLI {
class App;
}  // namespace CLI

namespace corvanectl {

class CommandTable;

// Adds one command under `parent`, with the commands under it if it groups
// some, and enters the handler of each command that runs in `table`.
using DeclareCommand = void(CLI::App& parent, CommandTable& table);

DeclareCommand declare_validate_command;  // template_commands.cpp
DeclareCommand declare_simulate_command;  // template_commands.cpp
DeclareCommand declare_graph_command;     // template_commands.cpp
DeclareCommand declare_lint_command;      // lint_command.cpp
DeclareCommand declare_keygen_command;    // bundle_commands.cpp
DeclareCommand declare_public_key_command;  // bundle_commands.cpp
DeclareCommand declare_sign_command;      // bundle_commands.cpp
DeclareCommand declare_verify_command;    // bundle_commands.cpp
DeclareCommand declare_run_command;       // run_command.cpp
DeclareCommand declare_instance_commands;  // instance_commands.cpp
DeclareCommand declare_policy_commands;   // policy_commands.cpp

// The commands in the order the help lists them.
inline constexpr std::array kCommands = {
    declare_validate_command, declare_lint_command, declare_sign_command,
    declare_verify_command, declare_simulate_command, declare_graph_command,
    declare_run_command, declare_instance_commands, declare_keygen_command,
    declare_public_key_command, declare_policy_commands,
};

}  // namespace corvanectl
