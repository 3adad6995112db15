#pragma once
// Signed ruleset files as `run --ruleset` meets them: accepted only when they
// verify against a key of the local trust store.

#include <expected>
#include <optional>
#include <string>

#include "tessil_contracts/timestamp.hpp"
#include "tessil_policy/verified_ruleset.hpp"

namespace corvanectl {

// Reads the signed ruleset at `file` and tries every key of the trust store at
// `store`, in file order, until one verifies it. Paths appear in errors as
// given. An unsigned ruleset is refused outright.
[[nodiscard]] std::expected<tessil_policy::VerifiedRuleset, std::string> load_verified_ruleset(
    const std::string& file, const std::string& store, tessil_contracts::Timestamp now);

// Reads the unsigned ruleset document at `file`, unchecked: what `policy sign`
// signs. Fails with the file's error, or "ruleset parse: " and the reader's.
[[nodiscard]] std::expected<tessil_policy::PolicyRuleset, std::string> read_plain_ruleset(
    const std::string& file);

// The ruleset a development tool works on: with a trust store, the signed
// ruleset at `file` as load_verified_ruleset accepts it; without, the plain
// document at `file`, which must pass the ruleset checks.
[[nodiscard]] std::expected<tessil_policy::VerifiedRuleset, std::string> load_ruleset(
    const std::string& file, const std::optional<std::string>& store,
    tessil_contracts::Timestamp now);

}  // namespace corvanectl
