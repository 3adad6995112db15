#pragma once
// What every command is given and what it gives back.

#include <expected>
#include <optional>
#include <string>

#include "id_supply.hpp"
#include "tessil_contracts/timestamp.hpp"

namespace corvanectl {

// The invocation's shared settings: the global options, the one instant read
// at start, which every command uses as "now", and where new ids come from.
struct Context {
  bool json = false;
  std::optional<std::string> passphrase;
  tessil_contracts::Timestamp now;
  IdSupply ids;
};

// How a command that did its work ended. Only main turns it into the exit
// status: 0, or 2 for a run whose instance failed (its report is printed all
// the same); an error text is 1. ChangeSavedReportFailed is a change written
// to its file whose report could then not be written: not an error, since a
// retry would find the change already made, but not a success either, so main
// says on standard error that the change was saved and exits with 3.
enum class Outcome { Done, InstanceFailed, ChangeSavedReportFailed };

// The outcome, or the text main prints after "error: ". A command that fails
// after printing its report (lint with errors, failing policy cases) returns
// the error: the report stays on standard output.
using CommandResult = std::expected<Outcome, std::string>;

}  // namespace corvanectl
