#pragma once
// UUID identifiers: 128-bit values that name tenants, workspaces, keys,
// envelopes and the other things of the system. Each kind is its own type, so
// a key id cannot be passed where a tenant id is expected.
//
// Text form: 36 lower-case hexadecimal digits and hyphens in groups of
// 8-4-4-4-12. Readers accept every standard form (see Uuid::parse).

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "json/document.hpp"
#include "json/record.hpp"
#include "json/value.hpp"
#include "tessil_contracts/short_text.hpp"

namespace tessil_contracts {

class Uuid {
 public:
  static constexpr std::size_t kTextLength = 36;

  // The nil UUID (all zero bytes).
  constexpr Uuid() = default;

  static constexpr Uuid from_bytes(std::array<std::uint8_t, 16> bytes) { return Uuid(bytes); }

  // Reads any standard text form: 32 hexadecimal digits, the 36-character
  // hyphenated form, that form in braces (38 characters) or behind "urn:uuid:"
  // (45 characters); hexadecimal digits in either case. On failure, a
  // description of the fault ("invalid length: …", "invalid character: …").
  // Does not allocate on success.
  [[nodiscard]] static std::expected<Uuid, std::string> parse(std::string_view text);

  const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

  // The 36-character lower-case hyphenated form.
  ShortText<kTextLength> text() const;
  std::string to_string() const { return text().to_string(); }

  // Unsigned byte order from the first byte.
  friend auto operator<=>(const Uuid&, const Uuid&) = default;

 private:
  explicit constexpr Uuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}
  std::array<std::uint8_t, 16> bytes_{};
};

// One UUID naming one kind of thing; `Tag` keeps the kinds apart.
template <typename Tag>
class Identifier {
 public:
  // The nil UUID; real identifiers come from an IdSource (id_source.hpp) or
  // from input.
  constexpr Identifier() = default;

  static constexpr Identifier from_uuid(Uuid uuid) { return Identifier(uuid); }
  // Accepts what Uuid::parse accepts, with its fault description on failure.
  [[nodiscard]] static std::expected<Identifier, std::string> parse(std::string_view text) {
    auto uuid = Uuid::parse(text);
    if (!uuid) return std::unexpected(std::move(uuid).error());
    return Identifier(*uuid);
  }

  const Uuid& uuid() const { return uuid_; }
  // The 36-character lower-case hyphenated form.
  ShortText<Uuid::kTextLength> text() const { return uuid_.text(); }
  std::string to_string() const { return uuid_.to_string(); }

  // A JSON string holding to_string().
  json::Value to_json() const { return json::Value(uuid_.to_string()); }
  // Reads a JSON string in any form parse() accepts. A value that is no string
  // fails with "invalid type: …, expected a UUID string"; a malformed text with
  // "UUID parsing failed: " and the parser's description.
  [[nodiscard]] static json::Result<Identifier> from_json(json::Element element) {
    if (element.type() != json::Type::String) {
      return std::unexpected(json::invalid_type(element, "a UUID string"));
    }
    auto uuid = Uuid::parse(element.as_string());
    if (!uuid) return std::unexpected(element.error("UUID parsing failed: " + uuid.error()));
    return Identifier(*uuid);
  }

  friend auto operator<=>(const Identifier&, const Identifier&) = default;

 private:
  explicit constexpr Identifier(Uuid uuid) : uuid_(uuid) {}
  Uuid uuid_;
};

// The kinds the libraries use; a new kind is one more line like these.
using TenantId = Identifier<struct TenantIdTag>;
using WorkspaceId = Identifier<struct WorkspaceIdTag>;
using EnvelopeId = Identifier<struct EnvelopeIdTag>;
using KeyId = Identifier<struct KeyIdTag>;
using PolicyId = Identifier<struct PolicyIdTag>;
using DecisionId = Identifier<struct DecisionIdTag>;

}  // namespace tessil_contracts
