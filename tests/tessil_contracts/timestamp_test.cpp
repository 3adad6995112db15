/*
 * Checks RFC 3339 timestamps. Parsing accepts any offset and lower-case separators and normalises
 * to UTC, and printing uses Z and drops trailing zero digits of the fraction. The instant is held
 * as whole Unix seconds plus nanoseconds. Malformed text is refused with a Validation error that
 * quotes the input and names the first fault. Further tests pin the clamped range between
 * Timestamp::min and Timestamp::max for arithmetic and from_unix, strict ordering, and JSON round
 * trips with positioned errors.
 */
#include "tessil_contracts/timestamp.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "json/document.hpp"
#include "json/writer.hpp"

namespace tessil_contracts {
namespace {

// Parses text the test expects to be valid; on failure it records a non-fatal failure and returns
// a default Timestamp so the caller can keep going.
Timestamp parsed(std::string_view text) {
  auto instant = Timestamp::from_str(text);
  EXPECT_TRUE(instant.has_value()) << instant.error().message();
  return instant.value_or(Timestamp());
}

// Worked values: 2000-01-01 is 10957 days after the epoch (30 years of 365 days plus 7 leap days),
// and 10957 × 86400 = 946684800. The offset is subtracted to reach UTC, so 12:00+02:00 and
// 08:30-01:30 both become 10:00Z, seconds 1714557600. Fractions beyond nine digits are cut, not
// rounded: .1234567899999 keeps 123456789.
TEST(TimestampTest, ParsesAndPrintsInUtc) {
  const struct {
    const char* input;
    const char* printed;
    // Seconds are floored while nanos stay in 0..999999999, so half a second before the epoch is
    // seconds -1 plus 500000000 ns.
    std::int64_t unix_seconds;
    std::uint32_t nanos;
  } cases[] = {
      {"1970-01-01T00:00:00Z", "1970-01-01T00:00:00Z", 0, 0},
      {"2000-01-01T00:00:00Z", "2000-01-01T00:00:00Z", 946684800, 0},
      {"2024-05-01T10:00:00Z", "2024-05-01T10:00:00Z", 1714557600, 0},
      {"2024-05-01T12:00:00+02:00", "2024-05-01T10:00:00Z", 1714557600, 0},
      {"2024-05-01T08:30:00-01:30", "2024-05-01T10:00:00Z", 1714557600, 0},
      {"2024-05-01T10:00:00-00:00", "2024-05-01T10:00:00Z", 1714557600, 0},
      {"2024-05-01t10:00:00z", "2024-05-01T10:00:00Z", 1714557600, 0},
      {"2024-05-01T12:00:00.500Z", "2024-05-01T12:00:00.5Z", 1714564800, 500000000},
      {"2024-05-01T12:00:00.000Z", "2024-05-01T12:00:00Z", 1714564800, 0},
      {"2024-05-01T12:00:00.00012Z", "2024-05-01T12:00:00.00012Z", 1714564800, 120000},
      {"2024-05-01T12:00:00.123456789Z", "2024-05-01T12:00:00.123456789Z", 1714564800, 123456789},
      {"2024-05-01T12:00:00.1234567899999Z", "2024-05-01T12:00:00.123456789Z", 1714564800,
       123456789},
      {"2024-05-01T00:30:00+01:00", "2024-04-30T23:30:00Z", 1714519800, 0},
      {"2024-02-29T23:00:00-01:30", "2024-03-01T00:30:00Z", 1709253000, 0},
      {"2000-02-29T00:00:00Z", "2000-02-29T00:00:00Z", 951782400, 0},
      {"1969-12-31T23:59:59.5Z", "1969-12-31T23:59:59.5Z", -1, 500000000},
      {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z", -62167219200, 0},
      {"0000-01-01T00:59:59.5+00:59", "0000-01-01T00:00:59.5Z", -62167219141, 500000000},
      {"9999-12-31T23:59:59.999999999Z", "9999-12-31T23:59:59.999999999Z", 253402300799, 999999999},
  };
  // In the year-0 row the offset applies to the whole value: 00:59:59.5 minus 59 minutes is
  // 00:00:59.5Z, which is 59 seconds past -62167219200.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const Timestamp instant = parsed(c.input);
    EXPECT_EQ(instant.to_rfc3339(), c.printed);
    EXPECT_EQ(instant.unix_seconds(), c.unix_seconds);
    EXPECT_EQ(instant.nanos(), c.nanos);
  }
}

// Every message is the fixed prefix plus the quoted input, so only the reason varies per row. 1900
// is refused as a leap day because century years are leap only when divisible by 400, as with the
// accepted 2000-02-29. The last three rows have valid fields but land outside years 0 to 9999 once
// moved to UTC. For example, 9999-12-31T23:30-01:00 would be 00:30 in year 10000, and 00:00+00:01
// in year 0 is one minute before its start.
TEST(TimestampTest, RefusesMalformedTextsWithTheFirstFault) {
  const struct {
    const char* input;
    const char* reason;
  } cases[] = {
      {"", "the 'year' component could not be parsed"},
      {"24-05-01T00:00:00Z", "the 'year' component could not be parsed"},
      {"2024/05/01T00:00:00Z", "a character literal was not valid"},
      {"2024-05-01 00:00:00Z", "a character literal was not valid"},
      {"2024-05-01", "a character literal was not valid"},
      {"2024-13-01T00:00:00Z", "month was not in range"},
      {"2024-00-01T00:00:00Z", "month was not in range"},
      {"2023-02-29T00:00:00Z", "day was not in range"},
      {"1900-02-29T00:00:00Z", "day was not in range"},
      {"2024-04-31T00:00:00Z", "day was not in range"},
      {"2024-05-01T1a:00:00Z", "the 'hour' component could not be parsed"},
      {"2024-05-01T24:00:00Z", "hour was not in range"},
      {"2024-05-01T12:60:00Z", "minute was not in range"},
      {"2024-05-01T23:59:60Z", "second was not in range"},
      {"2024-05-01T12:00:00.Z", "the 'subsecond' component could not be parsed"},
      {"2024-05-01T12:00:00", "the 'offset' component could not be parsed"},
      {"2024-05-01T12:00:00+2:00", "the 'offset hour' component could not be parsed"},
      {"2024-05-01T12:00:00+24:00", "offset hour was not in range"},
      {"2024-05-01T12:00:00+02:60", "offset minute was not in range"},
      {"2024-05-01T12:00:00+0200", "a character literal was not valid"},
      {"2024-05-01T12:00:00Z ", "unexpected trailing characters; the end of input was expected"},
      {"9999-12-31T23:30:00-01:00", "year was not in range"},
      // Before year 0 in UTC: no text form would bring such an instant back.
      {"0000-01-01T00:00:00+00:01", "year was not in range"},
      {"0000-01-01T00:00:00.75+01:00", "year was not in range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto instant = Timestamp::from_str(c.input);
    ASSERT_FALSE(instant.has_value()) << instant->to_rfc3339();
    EXPECT_EQ(instant.error().kind(), tessil_error::CoreErrorKind::Validation);
    EXPECT_EQ(instant.error().message(),
              std::string("validation failed: invalid RFC 3339 timestamp \"") + c.input +
                  "\": " + c.reason);
  }
}

// Quotes and control characters in the refused input appear escaped inside the quoted form, so the
// message stays on one line.
TEST(TimestampTest, ShowsTheRefusedInputInQuotedForm) {
  auto instant = Timestamp::from_str("\"2024\"\t\n");
  ASSERT_FALSE(instant.has_value());
  EXPECT_EQ(instant.error().message(),
            R"(validation failed: invalid RFC 3339 timestamp "\"2024\"\t\n": )"
            "the 'year' component could not be parsed");
}

// Adding seconds clamps at Timestamp::max (9999-12-31T23:59:59.999999999Z) and Timestamp::min
// instead of overflowing. Timestamp::min lies before year 0, so it prints as a bare count of
// seconds rather than date text. Nanoseconds are kept when the result stays in range. The last row
// starts half a second before the end: adding one second fits in int64 but passes the maximum, and
// still clamps.
TEST(TimestampTest, SaturatingAddClampsToTheRange) {
  constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kSmallest = std::numeric_limits<std::int64_t>::min();
  const Timestamp start = parsed("2024-05-01T12:00:00.25Z");
  const struct {
    const char* label;
    Timestamp from;
    std::int64_t seconds;
    const char* printed;
  } cases[] = {
      {"an hour later", start, 3600, "2024-05-01T13:00:00.25Z"},
      {"a day earlier", start, -86400, "2024-04-30T12:00:00.25Z"},
      {"largest", start, kLargest, "9999-12-31T23:59:59.999999999Z"},
      {"smallest", start, kSmallest, "-377705116800"},
      {"just past the end", Timestamp::max(), 1, "9999-12-31T23:59:59.999999999Z"},
      {"just before the start", Timestamp::min(), -1, "-377705116800"},
      {"back from the end", Timestamp::max(), -1, "9999-12-31T23:59:58.999999999Z"},
      {"from the start", Timestamp::min(), kLargest, "9999-12-31T23:59:59.999999999Z"},
      {"beyond the end without overflow", parsed("9999-12-31T23:59:59.5Z"), 1,
       "9999-12-31T23:59:59.999999999Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.from.saturating_add_seconds(c.seconds).to_rfc3339(), c.printed);
  }
  // The clamped results must equal the range ends themselves, not only their printed text.
  EXPECT_EQ(start.saturating_add_seconds(kLargest), Timestamp::max());
  EXPECT_EQ(start.saturating_add_seconds(kSmallest), Timestamp::min());
}

// Nanoseconds of one second or more carry into the seconds: 0 s with 1500000000 ns becomes 1 s
// plus 500000000 ns, printed as 00:00:01.5Z. Seconds beyond either end clamp to that end.
TEST(TimestampTest, FromUnixCarriesNanosAndClamps) {
  EXPECT_EQ(Timestamp::from_unix(0, 1'500'000'000).to_rfc3339(), "1970-01-01T00:00:01.5Z");
  EXPECT_EQ(Timestamp::from_unix(std::numeric_limits<std::int64_t>::max(), 999'999'999),
            Timestamp::max());
  EXPECT_EQ(Timestamp::from_unix(std::numeric_limits<std::int64_t>::min(), 0), Timestamp::min());
  EXPECT_EQ(Timestamp::min().to_rfc3339(), "-377705116800");
}

// is_after is strict, so an instant is never after itself; ordering also holds across the epoch,
// where seconds are negative.
TEST(TimestampTest, IsAfterIsStrictAndChronological) {
  const Timestamp before_epoch = parsed("1969-12-31T23:59:59.5Z");
  const Timestamp epoch = Timestamp::from_unix(0, 0);
  EXPECT_FALSE(epoch.is_after(epoch));
  EXPECT_TRUE(epoch.is_after(before_epoch));
  EXPECT_FALSE(before_epoch.is_after(epoch));
  EXPECT_TRUE(Timestamp::max().is_after(Timestamp::min()));
}

// Reading keeps the instant, not the offset: 12:00:00.500+02:00 is written back as 10:00:00.5Z.
TEST(TimestampTest, JsonRoundTripWritesUtc) {
  auto document = json::Document::parse(R"(["2024-05-01T12:00:00.500+02:00"])");
  ASSERT_TRUE(document.has_value()) << document.error().message();
  auto instant = Timestamp::from_json(document->root().element(0));
  ASSERT_TRUE(instant.has_value()) << instant.error().message();
  EXPECT_EQ(json::write_compact(instant->to_json()), R"("2024-05-01T10:00:00.5Z")");
}

TEST(TimestampTest, JsonRefusesWithPositionedErrors) {
  const struct {
    const char* input;
    const char* message;
  } cases[] = {
      {R"([1714557600])",
       "invalid type: integer `1714557600`, expected an RFC 3339 timestamp string at line 1 "
       "column 2"},
      {R"([
  "2024-05-01"])",
       "validation failed: invalid RFC 3339 timestamp \"2024-05-01\": a character literal was not "
       "valid at line 2 column 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto document = json::Document::parse(c.input);
    ASSERT_TRUE(document.has_value()) << document.error().message();
    auto instant = Timestamp::from_json(document->root().element(0));
    ASSERT_FALSE(instant.has_value());
    EXPECT_EQ(instant.error().message(), c.message);
  }
}

}  // namespace
}  // namespace tessil_contracts
