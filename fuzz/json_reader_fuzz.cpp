// Bytes through the JSON reader and the value tree's writers: no input may
// crash, recurse without bound or read out of bounds, and a document that
// parses must parse again from its compact and pretty forms into the same
// tree, whose writing is then a fixed point.

#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "json/document.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto document = json::Document::parse(fuzz::text_of(data, size));
  if (!document) {
    (void)document.error().message();
    return 0;
  }
  const json::Value tree = json::Value::from_element(document->root());
  for (auto write : {json::write_compact, json::write_pretty}) {
    const std::string written = write(tree);
    auto again = json::Document::parse(written);
    if (!again) fuzz::fail("a written tree parses", again.error().message() + "\n" + written);
    const json::Value reread = json::Value::from_element(again->root());
    fuzz::require(reread == tree, "a written tree reads back equal", written);
    fuzz::require(write(reread) == written, "writing a read-back tree is a fixed point", written);
  }
  return 0;
}
