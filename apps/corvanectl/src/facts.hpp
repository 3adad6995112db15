#pragma once
// Instance facts as `--fact key=value` options give them.

#include <expected>
#include <string>
#include <vector>

#include "corvane_contracts/instance.hpp"

namespace corvanectl {

// Facts in name order; for a name given twice the last value wins. Names and
// values are composed, the form the signed texts they meet are read in, so a
// fact matches whichever of the two spellings of an accented letter was typed.
[[nodiscard]] std::expected<corvane_contracts::Facts, std::string> parse_facts(
    const std::vector<std::string>& options);

}  // namespace corvanectl
