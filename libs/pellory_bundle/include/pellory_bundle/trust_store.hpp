#pragma once
// The signer keys a policy bundle may be verified with, indexed by key id: a
// bundle names its signer by the key id of its envelope, and exactly the key
// stored under that id is tried. Built by the caller from the keys a policy
// service publishes; it is not the trust store file of the command-line tool.

#include <cstddef>
#include <map>

#include "tessil_contracts/ids.hpp"
#include "tessil_crypto/key_status.hpp"
#include "tessil_crypto/keys.hpp"

namespace pellory_bundle {

// Whether a key in `status` may still verify bundles: active, rotating and
// deprecated keys may; revoked, compromised and destroyed keys may not.
bool is_verifying_status(tessil_crypto::KeyStatus status);

class TrustStore {
 public:
  struct Entry {
    tessil_crypto::VerifyingKey key;
    tessil_crypto::KeyStatus status;
  };

  // Stores the key and its status under `key_id`, replacing what was stored
  // under that id before.
  void trust_key(tessil_contracts::KeyId key_id, tessil_crypto::VerifyingKey key,
                 tessil_crypto::KeyStatus status);

  // The entry stored under `key_id`, or nullptr when there is none. Valid until
  // the store next changes.
  const Entry* find(const tessil_contracts::KeyId& key_id) const;

  // The number of distinct key ids.
  std::size_t size() const { return entries_.size(); }

 private:
  std::map<tessil_contracts::KeyId, Entry> entries_;
};

}  // namespace pellory_bundle
