#pragma once
// What every command is given and what it gives back.

#include <expected>
#include <optional>
#include <string>

#include "id_supply.hpp"
#include "tessil_contracts/timestamp.hpp"
#include "tessil_contracts/uuid_hash.hpp"

namespace corvanectl {

// The invocation's shared settings: the global options, the one instant read
// at start, which every command uses as "now", where new ids come from, and
// the key of the tables over ids that a template chooses.
struct Context {
  bool json = false;
  std::optional<std::string> passphrase;
  tessil_contracts::Timestamp now;
  IdSupply ids;
  // Drawn by main; left zero only by tests that read no template.
  tessil_contracts::UuidHashKey hash_key{};
};

// How a command that did its work ended. Only main turns it into the exit
// status: 0, or 2 for a run whose instance failed (its report is printed all
// the same); an error text is 1.
enum class Outcome { Done, InstanceFailed };

// The outcome, or the text main prints after "error: ". A command that fails
// after printing its report (lint with errors, failing policy cases) returns
// the error: the report stays on standard output.
using CommandResult = std::expected<Outcome, std::string>;

}  // namespace corvanectl
