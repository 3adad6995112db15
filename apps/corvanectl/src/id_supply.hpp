#pragma once
// Where a command's new ids come from: a source given outright (tests give a
// fixed sequence), or the program's random source.
//
// The random source needs libsodium, which loading can fail to find and which
// costs a command's start-up more than most commands take. Minting an id
// cannot fail, so the source is made, fallibly, when a command first asks for
// it: a command that mints ids asks before its first one and reports a
// missing library as its error, and a command that mints none (validate,
// simulate) never asks, never loads the library and never fails for want of
// it.

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "tessil_contracts/id_source.hpp"
#include "tessil_crypto/random_ids.hpp"

namespace corvanectl {

class IdSupply {
 public:
  // Ids from `source`, which must outlive the supply. Not explicit, so that a
  // fixed source stands wherever a supply is expected.
  IdSupply(tessil_contracts::IdSource& source) : given_(&source) {}  // NOLINT
  // Random ids, from a source made on the first call to source().
  static IdSupply random() { return IdSupply(); }

  // The source; the random one is made on the first call, later calls return
  // it. Fails with the text of the library's load ("cannot use
  // libsodium.so.23: …").
  [[nodiscard]] std::expected<std::reference_wrapper<tessil_contracts::IdSource>, std::string>
  source() const;

 private:
  IdSupply() = default;

  tessil_contracts::IdSource* given_ = nullptr;
  // Made by source(), which a command calls through its const context.
  mutable std::optional<tessil_crypto::RandomIdSource> random_;
};

}  // namespace corvanectl
