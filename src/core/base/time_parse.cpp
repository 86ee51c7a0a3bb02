/*
 * Parses date and time text into dates and instants. A Scanner holds a view of what is left of the
 * input and only moves forward. parse_fields drives it from a strftime-style pattern and fills a
 * ParsedFields, which date_of and instant_date_of turn into a checked Date before the public
 * parsers build their result. parse_rfc3339 drives the Scanner directly in a fixed order, and
 * parse_u32 reads its digits on its own.
 */
#include "core/base/time_parse.hpp"

#include <limits>

namespace drev {

namespace {

// Every failure of the parsers in this file, apart from parse_u32's, is one of these texts.
constexpr std::string_view kOutOfRange = "input is out of range";
constexpr std::string_view kImpossible = "no possible date and time matching input";
constexpr std::string_view kNotEnough = "input is not enough for unique date and time";
constexpr std::string_view kInvalid = "input contains invalid characters";
constexpr std::string_view kTooShort = "premature end of input";
constexpr std::string_view kTooLong = "trailing input";
constexpr std::string_view kBadFormat = "bad or unsupported format string";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Blank plus tab, line feed, vertical tab, form feed and carriage return, the C-locale isspace
// set, with no dependence on the locale.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A cursor over the input text.
class Scanner {
 public:
  // Holds a view and not a copy, so the text must outlive the Scanner.
  explicit Scanner(std::string_view text) : rest_(text) {}

  bool done() const { return rest_.empty(); }
  std::string_view rest() const { return rest_; }

  void skip_space() {
    while (!rest_.empty() && is_space(rest_.front())) rest_.remove_prefix(1);
  }

  // Between min and max digits as a number.
  Result<long long> number(size_t min, size_t max) {
    // Fewer than min bytes left gives kTooShort, while enough bytes with too few digits gives
    // kInvalid. At most max digits are taken and the rest stay for the next step, so number(1, 2)
    // on "123" gives 12 and leaves "3".
    if (rest_.size() < min) return fail(std::string(kTooShort));
    long long value = 0;
    size_t count = 0;
    while (count < max && count < rest_.size() && is_digit(rest_[count])) {
      // Refuses a digit once value * 10 + 9 could pass the long long maximum, so the sum cannot
      // overflow whatever max is.
      if (value > (std::numeric_limits<long long>::max() - 9) / 10) {
        return fail(std::string(kOutOfRange));
      }
      value = value * 10 + (rest_[count] - '0');
      ++count;
    }
    if (count < min) return fail(std::string(kInvalid));
    // Input is consumed only on success, so a failed number leaves the cursor where it was.
    rest_.remove_prefix(count);
    return value;
  }

  // Bytes matched before a mismatch stay consumed, and every caller here stops at the first
  // failure.
  Result<void> literal(std::string_view expected) {
    for (char c : expected) {
      if (rest_.empty()) return fail(std::string(kTooShort));
      if (rest_.front() != c) return fail(std::string(kInvalid));
      rest_.remove_prefix(1);
    }
    return {};
  }

  // "+hh:mm", "+hhmm" (or with "-").
  Result<long long> offset() {
    if (rest_.empty()) return fail(std::string(kTooShort));
    const char sign = rest_.front();
    if (sign != '+' && sign != '-') return fail(std::string(kInvalid));
    rest_.remove_prefix(1);
    const long long hours = DREV_TRY(exact_digits(2));
    if (!rest_.empty() && rest_.front() == ':') rest_.remove_prefix(1);
    const long long minutes = DREV_TRY(exact_digits(2));
    // "+05:30" and "+0530" both give 19800 seconds, and "-01:00" gives -3600.
    const long long total = hours * 3600 + minutes * 60;
    // Minutes of 60 or more fail, and so does a whole day: "+24:00" fails while "+23:59" gives
    // 86340.
    if (minutes >= 60 || total >= 86400) return fail(std::string(kOutOfRange));
    return sign == '-' ? -total : total;
  }

  // An optional "." followed by digits, as nanoseconds (digits past the ninth are ignored).
  Result<long long> optional_fraction() {
    // A missing fraction is zero and consumes nothing, but a dot with no digit after it fails.
    if (rest_.empty() || rest_.front() != '.') return 0;
    rest_.remove_prefix(1);
    if (rest_.empty()) return fail(std::string(kTooShort));
    if (!is_digit(rest_.front())) return fail(std::string(kInvalid));
    long long nanos = 0;
    int digits = 0;
    while (!rest_.empty() && is_digit(rest_.front())) {
      // Digits past the ninth are consumed but dropped, so ".1234567899" gives 123456789. The
      // value is cut off, not rounded.
      if (digits < 9) {
        nanos = nanos * 10 + (rest_.front() - '0');
        ++digits;
      }
      rest_.remove_prefix(1);
    }
    // Scales up to nanoseconds: ".5" reads 5 and one digit, and eight more factors of ten give
    // 500000000.
    for (; digits < 9; ++digits) nanos *= 10;
    return nanos;
  }

  Result<long long> exact_digits(size_t n) { return number(n, n); }

  bool take_if(char c) {
    if (rest_.empty() || rest_.front() != c) return false;
    rest_.remove_prefix(1);
    return true;
  }

 private:
  std::string_view rest_;
};

// Both bounds are inclusive.
Result<long long> checked(long long value, long long low, long long high) {
  if (value < low || value > high) return fail(std::string(kOutOfRange));
  return value;
}

Result<long long> parse_year(Scanner& in) {
  in.skip_space();
  // A sign allows up to 9 digits and negative years. A plain year takes at most 4 digits, so
  // "20240" leaves "0" for the next pattern step.
  if (in.take_if('-')) return -DREV_TRY(in.number(1, 9));
  if (in.take_if('+')) return DREV_TRY(in.number(1, 9));
  return in.number(1, 4);
}

Result<void> ensure_finished(const Scanner& in) {
  if (!in.done()) return fail(std::string(kTooLong));
  return {};
}

Result<Date> date_of(const ParsedFields& fields) {
  // The day-of-month check at parse time only allowed 1 to 31. is_valid_date rejects days such as
  // February 30, which gives kImpossible rather than kOutOfRange.
  if (!fields.year || !fields.month || !fields.day) return fail(std::string(kNotEnough));
  if (!is_valid_date(*fields.year, *fields.month, *fields.day)) {
    return fail(std::string(kImpossible));
  }
  return Date{date::year{static_cast<int>(*fields.year)},
              date::month{static_cast<unsigned>(*fields.month)},
              date::day{static_cast<unsigned>(*fields.day)}};
}

// The date of a text that names an instant: only days that instants can hold.
Result<Date> instant_date_of(const ParsedFields& fields) {
  // Missing or impossible fields are reported before the range check.
  const Date date = DREV_TRY(date_of(fields));
  if (!in_instant_range(date)) return fail(std::string(kOutOfRange));
  return date;
}

}  // namespace

Result<ParsedFields> parse_fields(std::string_view text, std::string_view pattern) {
  ParsedFields fields;
  Scanner in(text);
  // Skips leading space, reads one or two digits and checks the range, so "7" and "07" both give
  // 7. A field that appears twice in the pattern keeps its last value.
  auto numeric = [&](std::optional<long long>& slot, long long low,
                     long long high) -> Result<void> {
    in.skip_space();
    slot = DREV_TRY(checked(DREV_TRY(in.number(1, 2)), low, high));
    return {};
  };
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    // One space in the pattern matches any run of white space in the input, including none.
    if (is_space(c)) {
      in.skip_space();
      continue;
    }
    // Any other character must match the input byte for byte.
    if (c != '%') {
      DREV_CHECK(in.literal(std::string_view(&pattern[i], 1)));
      continue;
    }
    // A lone "%" at the end of the pattern is a bad format, not a literal.
    if (++i == pattern.size()) return fail(std::string(kBadFormat));
    switch (pattern[i]) {
      case 'Y': fields.year = DREV_TRY(parse_year(in)); break;
      case 'm': DREV_CHECK(numeric(fields.month, 1, 12)); break;
      case 'd': DREV_CHECK(numeric(fields.day, 1, 31)); break;
      case 'H': DREV_CHECK(numeric(fields.hour, 0, 23)); break;
      case 'M': DREV_CHECK(numeric(fields.minute, 0, 59)); break;
      case 'S': DREV_CHECK(numeric(fields.second, 0, 59)); break;
      case 'z':
        in.skip_space();
        fields.offset_seconds = DREV_TRY(in.offset());
        break;
      case '%': DREV_CHECK(in.literal("%")); break;
      default: return fail(std::string(kBadFormat));
    }
  }
  // The whole text must be used up, so "2024-01-01x" fails with kTooLong.
  DREV_CHECK(ensure_finished(in));
  return fields;
}

Result<Date> parse_calendar_date(std::string_view text, std::string_view pattern) {
  const Date date = DREV_TRY(parse_date(text, pattern));
  // The signed year form can exceed 9999, so "+10000-01-01" parses and then fails here.
  if (date.year() < date::year{1} || date.year() > date::year{9999}) {
    return fail("input is out of range");
  }
  return date;
}

Result<Date> parse_date(std::string_view text, std::string_view pattern) {
  return date_of(DREV_TRY(parse_fields(text, pattern)));
}

Result<HourMinute> parse_hour_minute(std::string_view text) {
  const auto fields = DREV_TRY(parse_fields(text, "%H:%M"));
  // No check is needed here: a successful parse of this fixed pattern has set both hour and
  // minute.
  return HourMinute{static_cast<int>(*fields.hour), static_cast<int>(*fields.minute)};
}

Result<Instant> parse_instant_with_offset(std::string_view text, std::string_view pattern) {
  const auto fields = DREV_TRY(parse_fields(text, pattern));
  const Date date = DREV_TRY(instant_date_of(fields));
  // These fields are checked after the date, so a pattern without %z fails here with kNotEnough.
  if (!fields.hour || !fields.minute || !fields.offset_seconds) {
    return fail(std::string(kNotEnough));
  }
  const auto local = local_time_of(date, static_cast<int>(*fields.hour),
                                   static_cast<int>(*fields.minute),
                                   static_cast<int>(fields.second.value_or(0)));
  // The wall time minus its offset: 10:00 at "+02:00" is 08:00 UTC.
  return Instant{local.time_since_epoch() - std::chrono::seconds{*fields.offset_seconds}};
}

Result<ZonedDateTime> parse_rfc3339(std::string_view text) {
  Scanner in(text);
  // The widths are strict: exactly four year digits and two digits for each other field. A second
  // of 60 fails the range check.
  const long long year = DREV_TRY(in.exact_digits(4));
  DREV_CHECK(in.literal("-"));
  const long long month = DREV_TRY(checked(DREV_TRY(in.exact_digits(2)), 1, 12));
  DREV_CHECK(in.literal("-"));
  const long long day = DREV_TRY(checked(DREV_TRY(in.exact_digits(2)), 1, 31));
  // Date-only input reports a premature end rather than an invalid character.
  if (in.done()) return fail(std::string(kTooShort));
  if (!in.take_if('T') && !in.take_if('t') && !in.take_if(' ')) {
    return fail(std::string(kInvalid));
  }
  const long long hour = DREV_TRY(checked(DREV_TRY(in.exact_digits(2)), 0, 23));
  DREV_CHECK(in.literal(":"));
  const long long minute = DREV_TRY(checked(DREV_TRY(in.exact_digits(2)), 0, 59));
  DREV_CHECK(in.literal(":"));
  const long long second = DREV_TRY(checked(DREV_TRY(in.exact_digits(2)), 0, 59));
  const long long nanos = DREV_TRY(in.optional_fraction());
  long long offset = 0;
  if (!in.take_if('Z') && !in.take_if('z')) offset = DREV_TRY(in.offset());
  // Trailing input is reported before an impossible date is.
  DREV_CHECK(ensure_finished(in));
  ParsedFields fields;
  fields.year = year;
  fields.month = month;
  fields.day = day;
  // A day such as April 31 passed the 1-to-31 check and fails here.
  const Date date = DREV_TRY(instant_date_of(fields));
  const auto local = local_time_of(date, static_cast<int>(hour), static_cast<int>(minute),
                                   static_cast<int>(second), Nanos{nanos});
  // The offset only moves the instant. The result is always in the UTC zone.
  return ZonedDateTime{Instant{local.time_since_epoch() - std::chrono::seconds{offset}},
                       Zone::utc()};
}

Result<std::uint32_t> parse_u32(std::string_view text) {
  if (text.empty()) return fail("cannot parse integer from empty string");
  std::string_view digits = text;
  // A "+" is stripped only when something follows, so "+" alone fails as an invalid digit, and
  // "-5" fails too.
  if (digits.size() > 1 && digits.front() == '+') digits.remove_prefix(1);
  std::uint64_t value = 0;
  for (char c : digits) {
    if (!is_digit(c)) return fail("invalid digit found in string");
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit in 64 bits, so "4294967296" fails while "4294967295" fits. The
    // value never exceeds the 32-bit maximum before the next multiplication.
    if (value > std::numeric_limits<std::uint32_t>::max()) {
      return fail("number too large to fit in target type");
    }
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace drev
