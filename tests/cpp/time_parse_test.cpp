/*
 * Tests the low-level parsers of time_parse: dates by pattern, hour-and-minute texts, instants
 * with explicit offsets, RFC 3339 texts, unsigned 32-bit integers, and the date-time texts written
 * to files. Each failure is checked by its exact message, so a change of wording breaks these
 * tests.
 */
#include <doctest/doctest.h>

#include "core/base/time_parse.hpp"

using namespace drev;

namespace {

// Turns success and failure into one string, so every case compares a single message.
std::string error_of(const Result<Date>& result) { return result ? "" : result.error().message(); }

}  // namespace

TEST_CASE("date pattern parsing reports fixed messages") {
  struct Case {
    const char* text;
    const char* pattern;
    const char* message;  // empty: success
  };
  // The leap day of a leap year passes while the thirtieth of February fails; a pattern without a
  // day cannot name one date, and an unknown directive is reported as a bad format string.
  const Case cases[] = {
      {"2025-06-01", "%Y-%m-%d", ""},
      {"20250601", "%Y%m%d", ""},
      {"2025-06-01T09:00", "%Y-%m-%d", "trailing input"},
      {"2025-13-01", "%Y-%m-%d", "input is out of range"},
      {"2025-00-01", "%Y-%m-%d", "input is out of range"},
      {"2025-02-30", "%Y-%m-%d", "no possible date and time matching input"},
      {"2024-02-29", "%Y-%m-%d", ""},
      {"2025-06", "%Y-%m-%d", "premature end of input"},
      {"", "%Y-%m-%d", "premature end of input"},
      {"2025/06/01", "%Y-%m-%d", "input contains invalid characters"},
      {"x025-06-01", "%Y-%m-%d", "input contains invalid characters"},
      {"2025-06-01", "%Y-%m-%q", "bad or unsupported format string"},
      {"2025-06", "%Y-%m", "input is not enough for unique date and time"},
  };
  for (const auto& c : cases) {
    const std::string text = c.text, pattern = c.pattern;
    CAPTURE(text);
    CAPTURE(pattern);
    CHECK(error_of(parse_date(c.text, c.pattern)) == c.message);
  }
}

TEST_CASE("hour and minute texts") {
  // Single-digit fields are accepted; hours run 0 to 23 and minutes 0 to 59, seconds count as
  // trailing input and a missing colon as an invalid character.
  CHECK(parse_hour_minute("9:5")->hour == 9);
  CHECK(parse_hour_minute("09:05")->minute == 5);
  CHECK(parse_hour_minute("24:00").error().message() == "input is out of range");
  CHECK(parse_hour_minute("09:60").error().message() == "input is out of range");
  CHECK(parse_hour_minute("09:00:00").error().message() == "trailing input");
  CHECK(parse_hour_minute("0900").error().message() == "input contains invalid characters");
}

TEST_CASE("instants with explicit offsets") {
  const auto expected = parse_rfc3339("2025-06-01T08:30:00Z")->instant;
  // One instant written three ways: an offset with or without a colon, and 03:30 at five hours
  // behind UTC, which is 08:30 UTC.
  for (const char* text : {"2025-06-01T09:30+0100", "2025-06-01T09:30+01:00",
                           "2025-06-01T03:30-05:00"}) {
    const std::string shown = text;
    CAPTURE(shown);
    REQUIRE(parse_instant_with_offset(text, "%Y-%m-%dT%H:%M%z"));
    CHECK(*parse_instant_with_offset(text, "%Y-%m-%dT%H:%M%z") == expected);
  }
  // Offset minutes are bounded like clock minutes, and a missing offset is reported as premature
  // end.
  CHECK(parse_instant_with_offset("2025-06-01T09:30+01:60", "%Y-%m-%dT%H:%M%z").error().message() ==
        "input is out of range");
  CHECK(parse_instant_with_offset("2025-06-01T09:30", "%Y-%m-%dT%H:%M%z").error().message() ==
        "premature end of input");
}

TEST_CASE("RFC 3339 texts convert to UTC") {
  // 09:00:01.5 at one hour ahead is 08:00:01.5 UTC; the value keeps the UTC zone and its text has
  // six fractional digits.
  const auto value = parse_rfc3339("2025-06-01T09:00:01.5+01:00");
  REQUIRE(value);
  CHECK(value->zone.name() == "UTC");
  CHECK(serialize_datetime(*value) == "2025-06-01T08:00:01.500000Z");
  // A space in place of the T and a lowercase z are accepted.
  CHECK(parse_rfc3339("2025-06-01 08:00:00z")->instant == parse_rfc3339("2025-06-01T08:00:00Z")->instant);
  CHECK(parse_rfc3339("2025-06-01T08:00:00").error().message() == "premature end of input");
  CHECK(parse_rfc3339("2025-06-01T08:00:00Zx").error().message() == "trailing input");
  CHECK(parse_rfc3339("2025-06-01X08:00:00Z").error().message() ==
        "input contains invalid characters");
  CHECK(parse_rfc3339("2025-06-31T08:00:00Z").error().message() ==
        "no possible date and time matching input");
  // Instants hold nanoseconds in 64 bits: 1678 to 2261 are the whole years within reach.
  CHECK(parse_rfc3339("1678-01-01T00:00:00+14:00"));
  CHECK(parse_rfc3339("2261-12-31T23:59:59.999999999-12:00"));
  for (const char* text : {"1677-12-31T23:59:59Z", "2262-01-01T00:00:00Z", "9999-12-31T23:59:59Z",
                           "0000-01-01T00:00:00Z"}) {
    const std::string shown = text;
    CAPTURE(shown);
    const auto parsed = parse_rfc3339(text);
    REQUIRE_FALSE(parsed);
    CHECK(parsed.error().message() == "input is out of range");
  }
}

TEST_CASE("unsigned 32-bit integers") {
  // A leading plus sign is accepted, a minus sign or a lone plus is an invalid digit, and
  // 4294967296, one past the 32-bit maximum, is too large.
  CHECK(*parse_u32("42") == 42u);
  CHECK(*parse_u32("+7") == 7u);
  CHECK(*parse_u32("4294967295") == 4294967295u);
  CHECK(parse_u32("").error().message() == "cannot parse integer from empty string");
  CHECK(parse_u32("4a").error().message() == "invalid digit found in string");
  CHECK(parse_u32("-1").error().message() == "invalid digit found in string");
  CHECK(parse_u32("+").error().message() == "invalid digit found in string");
  CHECK(parse_u32("4294967296").error().message() == "number too large to fit in target type");
}

TEST_CASE("date-time texts of files") {
  const Zone london = *Zone::find("Europe/London");
  const auto utc_value = *parse_rfc3339("2025-06-01T08:00:00Z");
  CHECK(serialize_datetime(utc_value) == "2025-06-01T08:00:00Z");
  // In the UTC zone the Z form keeps microseconds only, so 999 ns are dropped; in another zone all
  // nine digits are written, so 1500 ns show as .000001500.
  CHECK(serialize_datetime({utc_value.instant + Nanos{999}, utc_value.zone}) ==
        "2025-06-01T08:00:00Z");
  CHECK(serialize_datetime({utc_value.instant, london}) == "2025-06-01T09:00:00+01:00");
  CHECK(serialize_datetime({utc_value.instant + Nanos{1500}, london}) ==
        "2025-06-01T09:00:00.000001500+01:00");
  // Etc/UTC is also written in the Z form, while format_rfc3339 writes +00:00 even for UTC.
  CHECK(serialize_datetime({utc_value.instant, *Zone::find("Etc/UTC")}) == "2025-06-01T08:00:00Z");
  CHECK(format_rfc3339(utc_value) == "2025-06-01T08:00:00+00:00");
  CHECK(Zone::find("Mars/Base").error().message() == "'Mars/Base' is not a valid timezone");
}
