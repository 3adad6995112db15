// Bytes through the signed envelope reader, with any payload and with a
// workflow template as payload (a template bundle): no input may crash, an
// envelope that reads must read again identically from its own output, and
// an envelope signed again with a known key must verify, also after it was
// written and read back.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corvane_bundle/bundle.hpp"
#include "fuzz_support.hpp"
#include "json/document.hpp"
#include "json/value.hpp"
#include "tessil_crypto/signed_envelope.hpp"

namespace {

// Any JSON value as a payload, signed as its tree.
struct AnyPayload {
  json::Value value;
  json::Value to_json() const { return value; }
};
using AnyEnvelope = tessil_crypto::SignedEnvelope<AnyPayload>;

json::Result<AnyEnvelope> read_any_envelope(json::Element element) {
  return AnyEnvelope::from_json(element, [](json::Element payload) -> json::Result<AnyPayload> {
    return AnyPayload{json::Value::from_element(payload)};
  });
}

json::Value write_envelope(const AnyEnvelope& envelope) { return envelope.to_json(); }

std::vector<std::string_view> views_of(const std::vector<std::string>& texts) {
  return std::vector<std::string_view>(texts.begin(), texts.end());
}

// Signs the envelope's fields again with the fixed key; the result verifies
// at its creation time unless it expired before it was made.
void check_signing(const AnyEnvelope& envelope) {
  fuzz::CountingIds ids;
  auto signed_again = AnyEnvelope::sign(envelope.payload, envelope.key_id, fuzz::fixed_key(),
                                        envelope.created_at, envelope.expires_at,
                                        envelope.associated_data, envelope.previous_hash, ids);
  if (!signed_again) {
    (void)signed_again.error().message();
    return;
  }
  if (envelope.expires_at && envelope.created_at.is_after(*envelope.expires_at)) return;
  const auto context = views_of(signed_again->associated_data);
  auto verified =
      signed_again->verify(fuzz::fixed_key().verifying_key(), envelope.created_at, context);
  if (!verified) fuzz::fail("a signed envelope verifies", verified.error().message());

  const std::string written = json::write_pretty(signed_again->to_json());
  auto document = json::Document::parse(written);
  if (!document) fuzz::fail("a signed envelope parses", written);
  auto reread = read_any_envelope(document->root());
  if (!reread) fuzz::fail("a signed envelope reads", reread.error().message() + "\n" + written);
  auto reverified = reread->verify(fuzz::fixed_key().verifying_key(), envelope.created_at, context);
  if (!reverified) {
    fuzz::fail("a signed envelope verifies once read back",
               reverified.error().message() + "\n" + written);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = fuzz::text_of(data, size);
  if (auto envelope = fuzz::check_round_trip(text, read_any_envelope, write_envelope)) {
    const auto context = views_of(envelope->associated_data);
    (void)envelope->verify(fuzz::fixed_key().verifying_key(), fuzz::fixed_now(), context);
    check_signing(*envelope);
  }
  auto bundle = fuzz::check_round_trip(
      text, corvane_bundle::read_template_bundle,
      [](const corvane_bundle::TemplateBundle& b) { return b.to_json(); });
  if (bundle) {
    auto opened =
        corvane_bundle::open(std::move(*bundle), fuzz::fixed_key().verifying_key(), fuzz::fixed_now());
    if (!opened) (void)opened.error().message();
  }
  return 0;
}
