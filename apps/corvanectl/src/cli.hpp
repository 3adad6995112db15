#pragma once
// The parsed command line: the global options and the chosen command's handler.

#include <optional>
#include <string>
#include <variant>

#include "command_table.hpp"

namespace corvanectl {

struct Cli {
  bool json = false;
  std::optional<std::string> passphrase;
  // The chosen command, holding its parsed arguments.
  Handler run;
};

// Parses the process arguments (and the environment fallbacks of the options
// that have one). Help, version and usage errors are printed here and give the
// exit status to end with instead of a Cli: 0 for help and version, 2 for usage
// errors, for text options that are not UTF-8 and for a missing command.
std::variant<Cli, int> parse_command_line(int argc, const char* const* argv);

}  // namespace corvanectl
