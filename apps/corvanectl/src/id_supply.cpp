#include "id_supply.hpp"

#include <utility>

namespace corvanectl {

std::expected<std::reference_wrapper<tessil_contracts::IdSource>, std::string> IdSupply::source()
    const {
  if (given_ != nullptr) return std::ref(*given_);
  if (!random_) {
    auto created = tessil_crypto::RandomIdSource::create();
    if (!created) return std::unexpected(created.error().message());
    random_.emplace(std::move(*created));
  }
  return std::ref<tessil_contracts::IdSource>(*random_);
}

}  // namespace corvanectl
