// Sealed signing key file bytes through the key file reader and the salt
// decoder: no input may crash, and a key file that reads must read again
// identically from the text written for it. The passphrase key is not
// derived: that is deliberately slow.

#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "tessil_crypto/hex.hpp"
#include "tessil_policy/sealed_signing_key.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto record = tessil_policy::parse_sealed_signing_key(fuzz::text_of(data, size));
  if (!record) {
    (void)record.error().message();
    return 0;
  }
  const std::string written = tessil_policy::sealed_signing_key_file_text(*record);
  auto reread = tessil_policy::parse_sealed_signing_key(written);
  if (!reread) fuzz::fail("a written key file reads", reread.error().message() + "\n" + written);
  fuzz::require(*reread == *record, "a key file read back equals the record written", written);
  fuzz::require(tessil_policy::sealed_signing_key_file_text(*reread) == written,
                "writing a key file is a fixed point", written);

  auto salt = tessil_policy::decode_salt_hex(record->kdf_salt_hex);
  if (!salt) {
    (void)salt.error().message();
    return 0;
  }
  auto again = tessil_policy::decode_salt_hex(tessil_crypto::to_hex(*salt));
  fuzz::require(again && *again == *salt, "a decoded salt decodes again from its hex");
  return 0;
}
