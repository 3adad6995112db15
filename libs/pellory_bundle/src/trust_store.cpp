/*
 * Holds signer keys in a map ordered by key id, one entry per id, and decides from a key's status
 * whether it may still verify bundles.
 */
#include "pellory_bundle/trust_store.hpp"

#include <utility>

namespace pellory_bundle {

using tessil_crypto::KeyStatus;

bool is_verifying_status(KeyStatus status) {
  switch (status) {
    case KeyStatus::Active:
    case KeyStatus::Rotating:
    case KeyStatus::Deprecated:
      return true;
    case KeyStatus::Revoked:
    case KeyStatus::Compromised:
    case KeyStatus::Destroyed:
      return false;
  }
  // Reached only for a status outside the six cases; such a value does not verify.
  return false;
}

void TrustStore::trust_key(tessil_contracts::KeyId key_id, tessil_crypto::VerifyingKey key,
                           KeyStatus status) {
  // A later call for the same id replaces both key and status; for example, calling again with
  // Revoked stops that key verifying.
  entries_.insert_or_assign(std::move(key_id), Entry{std::move(key), status});
}

const TrustStore::Entry* TrustStore::find(const tessil_contracts::KeyId& key_id) const {
  const auto found = entries_.find(key_id);
  return found == entries_.end() ? nullptr : &found->second;
}

}  // namespace pellory_bundle
