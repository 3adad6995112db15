// Bytes through canonicalisation: no input may crash or recurse without
// bound, and the canonical form of a document is canonical already (its
// canonical form is itself), also when the document is first written and read
// back by the plain writers.

#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "json/document.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"
#include "tessil_crypto/canonical.hpp"

namespace {

std::string canonical_of_text(const std::string& text, std::string_view what) {
  auto document = json::Document::parse(text);
  if (!document) fuzz::fail(what, document.error().message() + "\n" + text);
  auto canonical = tessil_crypto::to_canonical_json(json::Value::from_element(document->root()));
  if (!canonical) fuzz::fail(what, canonical.error().message() + "\n" + text);
  return std::move(*canonical);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto document = json::Document::parse(fuzz::text_of(data, size));
  if (!document) return 0;
  const json::Value tree = json::Value::from_element(document->root());
  auto canonical = tessil_crypto::to_canonical_json(tree);
  if (!canonical) {
    (void)canonical.error().message();
    return 0;
  }
  fuzz::require(canonical_of_text(*canonical, "canonical bytes canonicalise") == *canonical,
                "canonicalisation is idempotent", *canonical);
  fuzz::require(canonical_of_text(json::write_pretty(tree), "a pretty tree canonicalises") ==
                    *canonical,
                "canonical bytes do not depend on white space", *canonical);
  return 0;
}
