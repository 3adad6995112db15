#pragma once
// Timestamps: UTC instants with nanosecond precision, from
// -9999-01-01T00:00:00Z to 9999-12-31T23:59:59.999999999Z. Written as RFC 3339
// text ending in `Z`; an instant in a negative year, which RFC 3339 cannot
// express, is written as its whole seconds since the Unix epoch instead.

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "json/document.hpp"
#include "json/record.hpp"
#include "json/value.hpp"
#include "tessil_contracts/short_text.hpp"
#include "tessil_error/core_error.hpp"

namespace tessil_contracts {

class Timestamp {
 public:
  // The Unix epoch, 1970-01-01T00:00:00Z.
  constexpr Timestamp() = default;

  // `seconds` since the Unix epoch plus `nanos`; nanos beyond a second carry
  // into the seconds, and instants outside the range become min() or max().
  static Timestamp from_unix(std::int64_t seconds, std::uint32_t nanos);
  // -9999-01-01T00:00:00Z.
  static Timestamp min();
  // 9999-12-31T23:59:59.999999999Z.
  static Timestamp max();

  // Reads an RFC 3339 date-time: YYYY-MM-DD, `T`, HH:MM:SS, an optional
  // fraction (digits past the ninth are ignored), then `Z` or an offset ±HH:MM,
  // which is applied. On failure a Validation error whose detail is
  // "invalid RFC 3339 timestamp {quoted input}: {reason}".
  [[nodiscard]] static std::expected<Timestamp, tessil_error::CoreError> from_str(
      std::string_view text);

  // YYYY-MM-DDTHH:MM:SS, then `.` and the nanoseconds without trailing zeros
  // when there are any, then `Z`. In a negative year: the seconds since the
  // Unix epoch, rounded toward the past, as a signed decimal integer.
  ShortText<40> rfc3339_text() const;
  std::string to_rfc3339() const { return rfc3339_text().to_string(); }

  // `seconds` later (earlier when negative), the nanoseconds kept; results
  // beyond the range are exactly max() or min().
  Timestamp saturating_add_seconds(std::int64_t seconds) const;
  // Strictly later than `other`.
  bool is_after(const Timestamp& other) const { return *this > other; }

  // Seconds since the Unix epoch, rounded toward the past, and the nanoseconds
  // past that second (0 to 999999999).
  std::int64_t unix_seconds() const { return seconds_; }
  std::uint32_t nanos() const { return nanos_; }

  // A JSON string holding to_rfc3339().
  json::Value to_json() const { return json::Value(to_rfc3339()); }
  // Reads a JSON string through from_str. A value that is no string fails with
  // "invalid type: …, expected an RFC 3339 timestamp string"; a malformed text
  // with from_str's error text.
  [[nodiscard]] static json::Result<Timestamp> from_json(json::Element element);

  // Chronological.
  friend auto operator<=>(const Timestamp&, const Timestamp&) = default;

 private:
  ShortText<40> format_rfc3339() const;

  constexpr Timestamp(std::int64_t seconds, std::uint32_t nanos)
      : seconds_(seconds), nanos_(nanos) {}

  std::int64_t seconds_ = 0;
  std::uint32_t nanos_ = 0;
};

}  // namespace tessil_contracts
