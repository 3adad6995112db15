#include "tessil_contracts/timestamp.hpp"

#include <charconv>
#include <optional>

#include "json/quoted.hpp"
#include "tessil_error/try.hpp"

namespace tessil_contracts {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::uint32_t kNanosPerSecond = 1'000'000'000;

struct CivilDate {
  std::int64_t year;
  unsigned month;  // 1 to 12
  unsigned day;    // 1 to 31
};

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar, counted
// in 400-year eras from 0000-03-01 so that the leap day ends each year.
constexpr std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

constexpr CivilDate civil_from_days(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146097);
  const unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned shifted_month = (5 * day_of_year + 2) / 153;  // 0 is March
  const unsigned day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  const unsigned month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  return {static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

constexpr bool is_leap_year(std::int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

constexpr unsigned days_in_month(std::int64_t year, unsigned month) {
  constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

constexpr std::int64_t kMinSeconds = days_from_civil(-9999, 1, 1) * kSecondsPerDay;
constexpr std::int64_t kMaxSeconds = days_from_civil(9999, 12, 31) * kSecondsPerDay + 86399;
// The first instant with an RFC 3339 text: the start of year 0 in UTC.
constexpr std::int64_t kFirstWritableSeconds = days_from_civil(0, 1, 1) * kSecondsPerDay;
static_assert(kMinSeconds == -377'705'116'800);
static_assert(kFirstWritableSeconds == -62'167'219'200);
static_assert(kMaxSeconds == 253'402'300'799);

// Reads the fixed-width fields of an RFC 3339 date-time from left to right.
// Each step fails with the description of the first fault it meets.
class Rfc3339Reader {
 public:
  explicit Rfc3339Reader(std::string_view text) : text_(text) {}

  bool at_end() const { return position_ == text_.size(); }
  // The next character, or NUL at the end.
  char peek() const { return at_end() ? '\0' : text_[position_]; }
  void advance() { ++position_; }

  std::expected<void, std::string> literal(char expected) {
    if (peek() != expected) return std::unexpected(std::string(kBadLiteral));
    advance();
    return {};
  }
  std::expected<void, std::string> literal_either(char upper, char lower) {
    if (peek() != upper && peek() != lower) return std::unexpected(std::string(kBadLiteral));
    advance();
    return {};
  }

  // `width` decimal digits, within first..last.
  std::expected<unsigned, std::string> number(std::size_t width, unsigned first, unsigned last,
                                              std::string_view component) {
    unsigned value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      if (!is_digit(peek())) {
        return std::unexpected("the '" + std::string(component) +
                               "' component could not be parsed");
      }
      value = value * 10 + static_cast<unsigned>(peek() - '0');
      advance();
    }
    if (value < first || value > last) return not_in_range(component);
    return value;
  }

  // One or more digits of a fraction of a second, as nanoseconds; digits past
  // the ninth are beyond the precision kept and are skipped.
  std::expected<std::uint32_t, std::string> fraction() {
    if (!is_digit(peek())) {
      return std::unexpected(std::string("the 'subsecond' component could not be parsed"));
    }
    std::uint32_t nanos = 0;
    std::uint32_t scale = kNanosPerSecond;
    while (is_digit(peek())) {
      if (scale > 1) {
        scale /= 10;
        nanos += static_cast<std::uint32_t>(peek() - '0') * scale;
      }
      advance();
    }
    return nanos;
  }

  static std::unexpected<std::string> not_in_range(std::string_view component) {
    return std::unexpected(std::string(component) + " was not in range");
  }

 private:
  static constexpr std::string_view kBadLiteral = "a character literal was not valid";
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  std::string_view text_;
  std::size_t position_ = 0;
};

// Seconds east of UTC of the offset at the reader's position.
std::expected<std::int64_t, std::string> read_offset(Rfc3339Reader& reader) {
  const char sign = reader.peek();
  if (sign == 'Z' || sign == 'z') {
    reader.advance();
    return 0;
  }
  if (sign != '+' && sign != '-') {
    return std::unexpected(std::string("the 'offset' component could not be parsed"));
  }
  reader.advance();
  const unsigned hours = TRY(reader.number(2, 0, 23, "offset hour"));
  TRY(reader.literal(':'));
  const unsigned minutes = TRY(reader.number(2, 0, 59, "offset minute"));
  const std::int64_t seconds = hours * 3600 + minutes * 60;
  return sign == '-' ? -seconds : seconds;
}

// The instant an RFC 3339 text names, or the description of its first fault.
std::expected<Timestamp, std::string> read_rfc3339(std::string_view text) {
  Rfc3339Reader reader(text);
  const unsigned year = TRY(reader.number(4, 0, 9999, "year"));
  TRY(reader.literal('-'));
  const unsigned month = TRY(reader.number(2, 1, 12, "month"));
  TRY(reader.literal('-'));
  const unsigned day = TRY(reader.number(2, 1, days_in_month(year, month), "day"));
  TRY(reader.literal_either('T', 't'));
  const unsigned hour = TRY(reader.number(2, 0, 23, "hour"));
  TRY(reader.literal(':'));
  const unsigned minute = TRY(reader.number(2, 0, 59, "minute"));
  TRY(reader.literal(':'));
  // A leap second (60) has no place in a count of seconds since the epoch.
  const unsigned second = TRY(reader.number(2, 0, 59, "second"));
  std::uint32_t nanos = 0;
  if (reader.peek() == '.') {
    reader.advance();
    nanos = TRY(reader.fraction());
  }
  const std::int64_t offset = TRY(read_offset(reader));
  if (!reader.at_end()) {
    return std::unexpected(
        std::string("unexpected trailing characters; the end of input was expected"));
  }

  const std::int64_t seconds = days_from_civil(year, month, day) * kSecondsPerDay + hour * 3600 +
                               minute * 60 + second - offset;
  // Only an offset can carry a four-digit year out of range: past the end of
  // year 9999, or before year 0. An instant before year 0 has no text form
  // (the writer would give it as a bare count of seconds, which no reader
  // takes back), so it is refused here rather than accepted and then lost.
  if (seconds < kFirstWritableSeconds || seconds > kMaxSeconds) {
    return Rfc3339Reader::not_in_range("year");
  }
  return Timestamp::from_unix(seconds, nanos);
}

char* write_digits(char* out, unsigned value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + width;
}

}  // namespace

Timestamp Timestamp::from_unix(std::int64_t seconds, std::uint32_t nanos) {
  const auto carry = static_cast<std::int64_t>(nanos / kNanosPerSecond);
  nanos %= kNanosPerSecond;
  if (__builtin_add_overflow(seconds, carry, &seconds) || seconds > kMaxSeconds) return max();
  if (seconds < kMinSeconds) return min();
  return Timestamp(seconds, nanos);
}

Timestamp Timestamp::min() { return Timestamp(kMinSeconds, 0); }
Timestamp Timestamp::max() { return Timestamp(kMaxSeconds, kNanosPerSecond - 1); }

std::expected<Timestamp, tessil_error::CoreError> Timestamp::from_str(std::string_view text) {
  auto instant = read_rfc3339(text);
  if (!instant) {
    return std::unexpected(tessil_error::CoreError::validation(
        "invalid RFC 3339 timestamp " + json::quoted(text) + ": " + instant.error()));
  }
  return *instant;
}

ShortText<40> Timestamp::rfc3339_text() const {
  // A run stamps every record with the same instant, several times each: the
  // last text made is kept and handed out again.
  struct Last {
    std::int64_t seconds;
    std::uint32_t nanos;
    ShortText<40> text;
  };
  thread_local std::optional<Last> last;
  if (last && last->seconds == seconds_ && last->nanos == nanos_) return last->text;
  const ShortText<40> text = format_rfc3339();
  last = Last{seconds_, nanos_, text};
  return text;
}

ShortText<40> Timestamp::format_rfc3339() const {
  ShortText<40> result;
  char* const text = result.data();
  char* out = text;
  std::int64_t days = seconds_ / kSecondsPerDay;
  std::int64_t second_of_day = seconds_ % kSecondsPerDay;
  if (second_of_day < 0) {
    second_of_day += kSecondsPerDay;
    --days;
  }
  const CivilDate date = civil_from_days(days);
  if (date.year < 0) {
    out = std::to_chars(text, text + 40, seconds_).ptr;
    result.set_size(static_cast<std::size_t>(out - text));
    return result;
  }
  const auto clock = static_cast<unsigned>(second_of_day);
  out = write_digits(out, static_cast<unsigned>(date.year), 4);
  *out++ = '-';
  out = write_digits(out, date.month, 2);
  *out++ = '-';
  out = write_digits(out, date.day, 2);
  *out++ = 'T';
  out = write_digits(out, clock / 3600, 2);
  *out++ = ':';
  out = write_digits(out, clock / 60 % 60, 2);
  *out++ = ':';
  out = write_digits(out, clock % 60, 2);
  if (nanos_ != 0) {
    *out++ = '.';
    int width = 9;
    std::uint32_t fraction = nanos_;
    while (fraction % 10 == 0) {
      fraction /= 10;
      --width;
    }
    out = write_digits(out, fraction, width);
  }
  *out++ = 'Z';
  result.set_size(static_cast<std::size_t>(out - text));
  return result;
}

Timestamp Timestamp::saturating_add_seconds(std::int64_t seconds) const {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(seconds_, seconds, &sum)) return seconds > 0 ? max() : min();
  if (sum > kMaxSeconds) return max();
  if (sum < kMinSeconds) return min();
  return Timestamp(sum, nanos_);
}

json::Result<Timestamp> Timestamp::from_json(json::Element element) {
  if (element.type() != json::Type::String) {
    return std::unexpected(json::invalid_type(element, "an RFC 3339 timestamp string"));
  }
  auto instant = from_str(element.as_string());
  if (!instant) return std::unexpected(element.error(instant.error().message()));
  return *instant;
}

}  // namespace tessil_contracts
