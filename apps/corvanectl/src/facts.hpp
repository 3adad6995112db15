#pragma once
// Instance facts as `--fact key=value` options give them.

#include <expected>
#include <string>
#include <vector>

#include "cli.hpp"
#include "corvane_contracts/instance.hpp"

namespace corvanectl {

// Declares the repeatable --fact KEY=VALUE, the facts of an instance.
void declare_fact_option(CommandDeclaration& command, std::vector<std::string>& facts);

// Facts in name order; for a name given twice the last value wins. Names and
// values are composed, the form the signed texts they meet are read in, so a
// fact matches whichever of the two spellings of an accented letter was typed.
[[nodiscard]] std::expected<corvane_contracts::Facts, std::string> parse_facts(
    const std::vector<std::string>& options);

}  // namespace corvanectl
