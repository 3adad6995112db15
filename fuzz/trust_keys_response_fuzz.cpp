// Bytes of a policy service's trust-keys answer through its reader and the
// building of the bundle trust store: no input may crash, and the store holds
// one entry per distinct key id, each verifying by the status it was given.

#include <cstdint>
#include <set>

#include "fuzz_support.hpp"
#include "json/record.hpp"
#include "pellory_bundle/trust_store.hpp"
#include "policy_service.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto entries =
      json::read_document(fuzz::text_of(data, size), corvanectl::read_trust_keys_response);
  if (!entries) {
    (void)entries.error().message();
    return 0;
  }
  auto store = corvanectl::build_trust_store(*entries);
  if (!store) return 0;
  std::set<tessil_contracts::KeyId> ids;
  for (const auto& entry : *entries) ids.insert(entry.key_id);
  fuzz::require(store->size() == ids.size(), "one store entry per distinct key id");
  // A repeated id keeps its last entry.
  for (auto entry = entries->rbegin(); entry != entries->rend(); ++entry) {
    if (!ids.erase(entry->key_id)) continue;
    const auto* found = store->find(entry->key_id);
    fuzz::require(found != nullptr && found->status == entry->status,
                  "a key id holds its last entry");
  }
  return 0;
}
