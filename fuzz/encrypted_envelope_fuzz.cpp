// Encrypted envelope bytes through the reader and opening: no input may
// crash, and an envelope that reads must read again identically from its own
// output.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "tessil_crypto/encrypted_envelope.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto envelope = fuzz::check_round_trip(
      fuzz::text_of(data, size), tessil_crypto::EncryptedEnvelope::from_json,
      [](const tessil_crypto::EncryptedEnvelope& e) { return e.to_json(); });
  if (!envelope) return 0;
  static constexpr std::array<std::uint8_t, tessil_crypto::EncryptedEnvelope::kKeyBytes> kKey{9};
  auto opened = envelope->open(kKey, fuzz::fixed_now(), envelope->associated_data);
  if (!opened) (void)opened.error().message();
  return 0;
}
