/*
 * Tests parse_natural_text, which reads a phrase relative to a base zoned time and returns a zoned
 * time in the base's zone. check_readings compares each success in RFC 3339 form and checks that
 * the zone is kept. check_refusals compares the exact error message. The default base is an
 * afternoon in London winter time, so summer dates show +01:00. Further cases use bases near clock
 * changes and near the edge of the representable range.
 */
#include <doctest/doctest.h>

#include <initializer_list>
#include <string>

#include "core/query/natural_parser.hpp"
#include "zoned_values.hpp"

using drev::format_rfc3339;
using drev::parse_natural_text;
using drev::testing::failure_text;
using drev::testing::zoned;

namespace {

struct Reading {
  const char* text;
  const char* expected;  // RFC 3339 in the base's zone
};

// A text the parser must reject, together with the exact message it must give.
struct Refusal {
  const char* text;
  const char* message;
};

// A Tuesday afternoon in winter time.
const char* const kBaseZone = "Europe/London";
const char* const kBaseLocal = "2025-03-04 14:45:30";

void check_readings(std::initializer_list<Reading> readings, const drev::ZonedDateTime& base) {
  for (const Reading& reading : readings) {
    CAPTURE(reading.text);
    const auto parsed = parse_natural_text(reading.text, base);
    REQUIRE_MESSAGE(parsed, failure_text(parsed));
    CHECK(format_rfc3339(*parsed) == reading.expected);
    // Even results at another offset, such as August at +01:00, keep the base's named zone rather
    // than a fixed offset.
    CHECK(parsed->zone == base.zone);
  }
}

void check_refusals(std::initializer_list<Refusal> refusals, const drev::ZonedDateTime& base) {
  for (const Refusal& refusal : refusals) {
    CAPTURE(refusal.text);
    const auto parsed = parse_natural_text(refusal.text, base);
    REQUIRE_FALSE(parsed);
    CHECK(parsed.error().message() == refusal.message);
  }
}

}  // namespace

TEST_CASE("natural text reads every documented form relative to the base") {
  // A date alone gives local midnight. A counted unit shifts the base time, so 2 days ago keeps
  // 14:45:30. last never picks today, so last Tuesday is a week back, while next wed picks
  // tomorrow. Slash and dot dates read day first and take the base year when the year is left out.
  // A time given with a day sets that day's clock.
  check_readings({
      {"2025-08-03", "2025-08-03T00:00:00+01:00"},
      {"2025/8/3", "2025-08-03T00:00:00+01:00"},
      {"today", "2025-03-04T00:00:00+00:00"},
      {"  Yesterday ", "2025-03-03T00:00:00+00:00"},
      {"tomorrow", "2025-03-05T00:00:00+00:00"},
      {"now", "2025-03-04T14:45:30+00:00"},
      {"last monday", "2025-03-03T00:00:00+00:00"},
      {"last Tuesday", "2025-02-25T00:00:00+00:00"},
      {"last sun", "2025-03-02T00:00:00+00:00"},
      {"next tuesday", "2025-03-11T00:00:00+00:00"},
      {"next wed", "2025-03-05T00:00:00+00:00"},
      {"April 1", "2025-04-01T00:00:00+01:00"},
      {"1 April", "2025-04-01T00:00:00+01:00"},
      {"1st of April 2024", "2024-04-01T00:00:00+01:00"},
      {"april 22nd, 2026", "2026-04-22T00:00:00+01:00"},
      {"Sept 3", "2025-09-03T00:00:00+01:00"},
      {"03/04/2025", "2025-04-03T00:00:00+01:00"},
      {"3/4", "2025-04-03T00:00:00+01:00"},
      {"03.04.2025", "2025-04-03T00:00:00+01:00"},
      {"2 days ago", "2025-03-02T14:45:30+00:00"},
      {"a day ago", "2025-03-03T14:45:30+00:00"},
      {"1 week ago", "2025-02-25T14:45:30+00:00"},
      {"2 hours ago", "2025-03-04T12:45:30+00:00"},
      {"30 minutes ago", "2025-03-04T14:15:30+00:00"},
      {"an hour ago", "2025-03-04T13:45:30+00:00"},
      {"45 secs ago", "2025-03-04T14:44:45+00:00"},
      {"09:30", "2025-03-04T09:30:00+00:00"},
      {"14:30", "2025-03-04T14:30:00+00:00"},
      {"9:30:15", "2025-03-04T09:30:15+00:00"},
      {"3pm", "2025-03-04T15:00:00+00:00"},
      {"3 PM", "2025-03-04T15:00:00+00:00"},
      {"3:15pm", "2025-03-04T15:15:00+00:00"},
      {"12am", "2025-03-04T00:00:00+00:00"},
      {"12pm", "2025-03-04T12:00:00+00:00"},
      {"noon", "2025-03-04T12:00:00+00:00"},
      {"midnight", "2025-03-04T00:00:00+00:00"},
      {"yesterday at 3pm", "2025-03-03T15:00:00+00:00"},
      {"3pm yesterday", "2025-03-03T15:00:00+00:00"},
      {"2 days ago at 09:30", "2025-03-02T09:30:00+00:00"},
      {"2025-08-03 09:30", "2025-08-03T09:30:00+01:00"},
                 },
                 zoned(kBaseZone, kBaseLocal));
}

TEST_CASE("natural text refuses what it cannot read for certain") {
  // Month overflow is reported with the numbers as read, so 04/13/2025 becomes 2025-13-04, which
  // shows the first number is the day. Two-digit years and partial dates are refused. A nine-digit
  // count reaches the range check, while a ten-digit one is refused as too long.
  check_refusals({
      {"banana", "unknown word 'banana'"},
      {"", "expected a date or time at end of input"},
      {"monday", "expected a date or time but found 'monday'"},
      {"3", "expected a date or time but found '3'"},
      {"last", "expected a weekday at end of input"},
      {"last april", "expected a weekday but found 'april'"},
      {"2 days", "expected 'ago' at end of input"},
      {"2 hours ago 3pm", "expected end of input but found '3'"},
      {"yesterday at", "expected a time at end of input"},
      {"April 1,", "expected a four-digit year at end of input"},
      {"25:00", "'25:00' is not a valid time of day"},
      {"13pm", "'13pm' is not a valid time of day"},
      {"0am", "'0am' is not a valid time of day"},
      {"9:5", "expected two-digit minutes but found '5'"},
      {"31/02/2025", "there is no date 2025-02-31"},
      {"04/13/2025", "there is no date 2025-13-04"},
      {"29 February", "there is no date 2025-02-29"},
      {"3/4/25", "'3/4/25' is not a date written day/month/year or year-month-day"},
      {"3-4", "'3-4' is not a date written day/month/year or year-month-day"},
      {"2025-08", "'2025-08' is not a date written day/month/year or year-month-day"},
      {"1nd April", "'1nd' is not an ordinal number"},
      {"0001-01-01", "date out of range"},
      {"999999999 weeks ago", "date out of range"},
      {"999999999 hours ago", "date out of range"},
      {"1234567890 days ago", "number '1234567890' is too long"},
      {"09:30!", "unexpected character '!'"},
      {"3pm \xE2\x9C\x93", "unexpected character '\xE2\x9C\x93'"},
                 },
                 zoned(kBaseZone, kBaseLocal));
}

TEST_CASE("counting back never reaches an instant whose local reading falls outside the range") {
  // Niue's clocks ran 11:19:40 behind UTC then: 01:45:30 UTC on 1677-09-21, just after the
  // earliest instant, reads as a local time before it.
  check_refusals({{"3045696 hours ago", "date out of range"}},
                 zoned("Pacific/Niue", "2025-03-04 14:45:30"));
}

TEST_CASE("typed times must name one instant; implied times read the clock across a change") {
  SUBCASE("spring forward in London") {
    // A typed clock time in the spring gap has no instant, so it is refused rather than shifted.
    check_refusals({{"01:30", "01:30 does not exist on 2025-03-30 in Europe/London"}},
                   zoned("Europe/London", "2025-03-30 12:00:00"));
    // Elapsed time crosses the change; a counted day keeps the clock time.
    check_readings({{"2 hours ago", "2025-03-30T00:30:00+00:00"}},
                   zoned("Europe/London", "2025-03-30 03:30:00"));
    // One day back from 01:30 on the 31st lands on 01:30 on the 30th, inside the gap, and comes
    // out as 02:30 BST, moved forward by the skipped hour. Two days back keeps 01:30 GMT.
    check_readings({{"1 day ago", "2025-03-30T02:30:00+01:00"},
                    {"2 days ago", "2025-03-29T01:30:00+00:00"}},
                   zoned("Europe/London", "2025-03-31 01:30:00"));
  }
  SUBCASE("fall back in London") {
    // 01:30 on this day happens once in BST and once in GMT, so a typed time there is ambiguous.
    check_refusals({{"1:30am", "01:30 occurs twice on 2025-10-26 in Europe/London"}},
                   zoned("Europe/London", "2025-10-26 12:00:00"));
    // A counted day that lands on the repeated hour takes the earlier, +01:00 reading instead of
    // failing.
    check_readings({{"1 day ago", "2025-10-26T01:30:00+01:00"}},
                   zoned("Europe/London", "2025-10-27 01:30:00"));
  }
  SUBCASE("a day whose midnight is skipped starts when the clocks resume") {
    // today starts at 01:00 -03:00, the first instant after the skipped hour. Yesterday's midnight
    // exists and keeps -04:00.
    const auto base = zoned("America/Santiago", "2025-09-07 12:00:00");
    check_readings({{"today", "2025-09-07T01:00:00-03:00"},
                    {"yesterday", "2025-09-06T00:00:00-04:00"}},
                   base);
    check_refusals({{"midnight", "00:00 does not exist on 2025-09-07 in America/Santiago"}}, base);
  }
}
