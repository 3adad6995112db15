#pragma once
// Signed ruleset files as `run --ruleset` meets them: accepted only when they
// verify against a key of the local trust store.

#include <expected>
#include <string>

#include "tessil_contracts/timestamp.hpp"
#include "tessil_policy/verified_ruleset.hpp"

namespace corvanectl {

// Reads the signed ruleset at `file` and tries every key of the trust store at
// `store`, in file order, until one verifies it. Paths appear in errors as
// given. An unsigned ruleset is refused outright.
[[nodiscard]] std::expected<tessil_policy::VerifiedRuleset, std::string> load_verified_ruleset(
    const std::string& file, const std::string& store, tessil_contracts::Timestamp now);

}  // namespace corvanectl
