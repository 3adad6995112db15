// Trust store file bytes through the command line's store reader: no input
// may crash, a store that reads must read again identically from the text it
// writes, and its keys, once added to a fresh store, must give the same keys.

#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "trust.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto store = corvanectl::TrustStore::from_file_text(fuzz::text_of(data, size));
  if (!store) {
    (void)store.error().message();
    return 0;
  }
  const std::string written = store->to_file_text();
  auto reread = corvanectl::TrustStore::from_file_text(written);
  if (!reread) fuzz::fail("a written store reads", reread.error().message() + "\n" + written);
  fuzz::require(reread->trusted_keys() == store->trusted_keys(),
                "a store read back holds the same entries", written);
  fuzz::require(reread->to_file_text() == written, "writing a store is a fixed point", written);

  auto keys = store->verifying_keys();
  if (!keys) return 0;
  corvanectl::TrustStore added;
  for (const std::string& entry : store->trusted_keys()) {
    if (auto ok = added.add_key(entry); !ok) fuzz::fail("a verifying entry can be added", ok.error());
  }
  auto added_keys = added.verifying_keys();
  if (!added_keys) fuzz::fail("added entries verify", added_keys.error());
  for (const auto& key : *keys) {
    bool found = false;
    for (const auto& other : *added_keys) found = found || other == key;
    fuzz::require(found, "every key of a store survives being added again");
  }
  return 0;
}
