#pragma once
// Every command of the program, in one list. A command family's file declares
// each of its commands (options, which of them hold text, handler) in one
// function of the shape below. Adding a command is that function, in its
// family's file, and its line in kCommands (with its declaration above).

#include <array>

namespace corvanectl {

class CommandTable;
struct DeclaredCommand;

// Adds one command under `parent`, with the commands under it if it groups
// some, each that runs with its handler; `table` says which the line names.
using DeclareCommand = void(DeclaredCommand& parent, CommandTable& table);

DeclareCommand declare_validate_command;  // template_commands.cpp
DeclareCommand declare_simulate_command;  // template_commands.cpp
DeclareCommand declare_keygen_command;    // bundle_commands.cpp
DeclareCommand declare_sign_command;      // bundle_commands.cpp
DeclareCommand declare_verify_command;    // bundle_commands.cpp
DeclareCommand declare_run_command;       // run_command.cpp
DeclareCommand declare_policy_commands;   // policy_commands.cpp

// A command of the program, and the commands under it if it groups some.
struct CommandEntry {
  // The name it is added under, which the parse with only the commands a
  // line names looks for before declaring it.
  const char* name;
  DeclareCommand* declare;
};

// The commands in the order the help lists them.
inline constexpr std::array kCommands = {
    CommandEntry{"validate", declare_validate_command},
    CommandEntry{"sign", declare_sign_command},
    CommandEntry{"verify", declare_verify_command},
    CommandEntry{"simulate", declare_simulate_command},
    CommandEntry{"run", declare_run_command},
    CommandEntry{"keygen", declare_keygen_command},
    CommandEntry{"policy", declare_policy_commands},
};

}  // namespace corvanectl
