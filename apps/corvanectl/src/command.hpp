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

// An exit code, or the text main prints after "error: ".
using CommandResult = std::expected<int, std::string>;

}  // namespace corvanectl
