/*
 * Takes no key, so reading checks no signature; verify_bundle() does that.
 */
#include "pellory_contracts/signed_policy_bundle.hpp"

namespace pellory_contracts {

json::Result<SignedPolicyBundle> read_signed_policy_bundle(json::Element element) {
  return SignedPolicyBundle::from_json(element, read_policy_bundle_body);
}

}  // namespace pellory_contracts
