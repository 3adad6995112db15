// Bytes through the JSON reader and the value tree's writers: no input may
// crash, recurse without bound or read out of bounds, and a document that
// parses must parse again from its compact and pretty forms into the same
// tree, whose writing is then a fixed point. Read with composed texts, the
// same bytes give the same tree with each text and key composed.

#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "json/compose.hpp"
#include "json/document.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"

namespace {

// Walks both documents of one text side by side; both keep repeated keys, so
// their shapes agree member for member.
void require_composed(json::Element as_written, json::Element composed) {
  fuzz::require(as_written.type() == composed.type() && as_written.size() == composed.size(),
                "a document read composed has the same shape", "");
  switch (as_written.type()) {
    case json::Type::String:
      fuzz::require(composed.as_string() == json::compose(as_written.as_string()),
                    "a text read composed is the composed text", std::string(as_written.as_string()));
      return;
    case json::Type::Array:
      for (std::size_t i = 0; i < as_written.size(); ++i) {
        require_composed(as_written.element(i), composed.element(i));
      }
      return;
    case json::Type::Object:
      for (std::size_t i = 0; i < as_written.size(); ++i) {
        fuzz::require(composed.member(i).key() == json::compose(as_written.member(i).key()),
                      "a key read composed is the composed key",
                      std::string(as_written.member(i).key()));
        require_composed(as_written.member(i).value(), composed.member(i).value());
      }
      return;
    default:
      return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto document = json::Document::parse(fuzz::text_of(data, size));
  auto composed = json::Document::parse(fuzz::text_of(data, size), json::Texts::composed);
  fuzz::require(document.has_value() == composed.has_value(),
                "reading texts composed accepts the same documents", "");
  if (!document) {
    (void)document.error().message();
    return 0;
  }
  require_composed(document->root(), composed->root());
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
