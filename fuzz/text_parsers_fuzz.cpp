// Bytes through the parsers of the system's text forms; the first byte picks
// the parser and the rest is the text. No text may crash a parser, and a text
// that parses must print back to a text that parses to the same value, a text
// that is its own printed form.

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "tessil_contracts/ids.hpp"
#include "tessil_contracts/slug.hpp"
#include "tessil_contracts/timestamp.hpp"
#include "tessil_crypto/hash.hpp"
#include "tessil_crypto/hex.hpp"
#include "tessil_crypto/keys.hpp"
#include "tessil_crypto/signature.hpp"
#include "tessil_policy/action_id.hpp"
#include "tessil_policy/sealed_signing_key.hpp"

namespace {

// `parse` (std::expected<T, E>(std::string_view)) and `print` (text of a T)
// must agree: parse(print(parse(text))) is the same value and prints the same.
template <typename Parse, typename Print>
void check_printed_form(std::string_view text, Parse parse, Print print, std::string_view what) {
  auto value = parse(text);
  if (!value) {
    (void)value.error().message();
    return;
  }
  const std::string printed = print(*value);
  auto again = parse(printed);
  if (!again) fuzz::fail(what, "printed " + printed + " does not parse: " + again.error().message());
  fuzz::require(*again == *value, what, "printed " + printed + " parses to another value");
  fuzz::require(print(*again) == printed, what, "printing is not a fixed point: " + printed);
}

// RFC 3339 has no negative years, so the reader takes no instant before year
// 0: every instant read has a text to be written back in.
constexpr std::int64_t kYearZero = -62167219200;

void check_timestamp(std::string_view text) {
  auto timestamp = tessil_contracts::Timestamp::from_str(text);
  if (!timestamp) {
    (void)timestamp.error().message();
    return;
  }
  fuzz::require(timestamp->unix_seconds() >= kYearZero, "timestamp",
                "read an instant before year 0: " + timestamp->to_rfc3339());
  check_printed_form(
      text, tessil_contracts::Timestamp::from_str,
      [](const tessil_contracts::Timestamp& t) { return t.to_rfc3339(); }, "timestamp");
}

void check_uuid(std::string_view text) {
  auto uuid = tessil_contracts::Uuid::parse(text);
  if (!uuid) return;
  const std::string printed = uuid->to_string();
  fuzz::require(printed.size() == tessil_contracts::Uuid::kTextLength, "UUID", printed);
  auto again = tessil_contracts::Uuid::parse(printed);
  fuzz::require(again && *again == *uuid, "UUID", "printed " + printed + " parses differently");
}

void check_slug(std::string_view text) {
  auto slug = tessil_contracts::Slug::create(std::string(text));
  fuzz::require(slug.has_value() == tessil_contracts::Slug::validate(text).has_value(), "slug",
                "create and validate disagree");
  if (!slug) return;
  fuzz::require(slug->as_str() == text, "slug", "a valid slug is kept unchanged");
}

void check_verifying_key(std::string_view text) {
  auto key = tessil_crypto::VerifyingKey::from_hex(text);
  if (!key) {
    (void)key.error().message();
    return;
  }
  const std::string printed = tessil_crypto::to_hex(key->bytes());
  auto again = tessil_crypto::VerifyingKey::from_hex(printed);
  fuzz::require(again && *again == *key, "verifying key", printed);
}

void check_salt_hex(std::string_view text) {
  auto salt = tessil_policy::decode_salt_hex(text);
  if (!salt) {
    (void)salt.error().message();
    return;
  }
  auto again = tessil_policy::decode_salt_hex(tessil_crypto::to_hex(*salt));
  fuzz::require(again && *again == *salt, "salt hex", tessil_crypto::to_hex(*salt));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 8) {
    case 0:
      check_uuid(text);
      break;
    case 1:
      check_timestamp(text);
      break;
    case 2:
      check_printed_form(
          text, tessil_crypto::ContentHash::from_str,
          [](const tessil_crypto::ContentHash& h) { return h.to_string(); }, "content hash");
      break;
    case 3:
      check_printed_form(
          text, tessil_crypto::Signature::from_hex,
          [](const tessil_crypto::Signature& s) { return s.to_hex(); }, "signature");
      break;
    case 4:
      check_printed_form(
          text, tessil_policy::PolicyActionId::from_str,
          [](const tessil_policy::PolicyActionId& a) { return a.canonical(); }, "action id");
      break;
    case 5:
      check_slug(text);
      break;
    case 6:
      check_verifying_key(text);
      break;
    default:
      check_salt_hex(text);
  }
  return 0;
}
