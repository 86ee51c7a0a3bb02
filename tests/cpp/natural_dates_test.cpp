/*
 * Tests the date-level wrappers around the natural-language parser. parse_natural_date reads text
 * from the local midnight of a given today in a zone and returns a Date. parse_natural_datetime
 * reads text from a current zoned time but accepts only results that fall on today. Missing text,
 * blank text or the keyword returns today or now without parsing. Failures are DateParseError
 * values, and their kind and full message are compared, with the zoned_values helpers building
 * dates, zones and zoned times.
 */
#include <doctest/doctest.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/query/natural_dates.hpp"
#include "zoned_values.hpp"

using drev::DateParseError;
using drev::format_date;
using drev::format_rfc3339;
using drev::parse_natural_date;
using drev::parse_natural_datetime;
using drev::testing::date_of;
using drev::testing::failure_text;
using drev::testing::zone_of;
using drev::testing::zoned;

namespace {

using Kind = DateParseError::Kind;
using Text = std::optional<std::string_view>;

// Builds the expected refusal for a datetime that falls off today. The expected date is fixed at
// 2025-03-04, which is the today every caller passes.
std::string today_only_message(std::string_view text, std::string_view parsed_date) {
  return "Invalid date string: Parsed time '" + std::string(text) + "' resulted in date " +
         std::string(parsed_date) +
         " but expected 2025-03-04. The --since flag only accepts times on today's date.";
}

}  // namespace

TEST_CASE("parse_natural_date gives today for no text, blank text and the word today") {
  // Santiago skips midnight on this day, so any text that reached the parser would fail.
  const auto today = date_of("2025-09-07");
  const auto zone = zone_of("America/Santiago");
  // The keyword match ignores case and surrounding white space, and no text at all counts the same
  // as blank text.
  for (const Text text : {Text{}, Text{""}, Text{" \t "}, Text{"ToDaY"}, Text{"  today\n"}}) {
    CAPTURE(text.value_or("<none>"));
    const auto parsed = parse_natural_date(text, today, zone);
    REQUIRE(parsed);
    CHECK(*parsed == today);
  }
}

TEST_CASE("parse_natural_date reads the text from the local midnight of today") {
  // Auckland midnight is still the previous day in UTC: dates must be read locally.
  const auto today = date_of("2025-03-04");
  const auto zone = zone_of("Pacific/Auckland");
  // 03/04/2025 is read day first as 3 April. 2 hours ago, counted from midnight, falls on the
  // previous day, while noon stays on today.
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"yesterday", "2025-03-03"},   {"2 days ago", "2025-03-02"}, {"tomorrow", "2025-03-05"},
      {"last monday", "2025-03-03"}, {"April 1", "2025-04-01"},    {"03/04/2025", "2025-04-03"},
      {"2025-08-03", "2025-08-03"},  {"2 hours ago", "2025-03-03"}, {"noon", "2025-03-04"},
  };
  for (const auto& c : cases) {
    CAPTURE(c.text);
    const auto parsed = parse_natural_date(c.text, today, zone);
    REQUIRE_MESSAGE(parsed, failure_text(parsed));
    CHECK(format_date(*parsed) == c.expected);
  }
}

TEST_CASE("parse_natural_date refuses a today whose midnight is skipped or repeated") {
  const struct {
    const char* zone;
    const char* today;
  } cases[] = {{"America/Santiago", "2025-09-07"},
               {"America/Havana", "2025-11-02"},
               {"UTC", "9999-01-01"}};  // no instant holds that midnight
  // Each today's midnight is either skipped or repeated in its zone, or lies past the last
  // representable instant in UTC. The conversion is refused before the text is read, even for a
  // word as simple as yesterday.
  for (const auto& c : cases) {
    CAPTURE(c.zone);
    const auto parsed = parse_natural_date("yesterday", date_of(c.today), zone_of(c.zone));
    REQUIRE_FALSE(parsed);
    CHECK(parsed.error().kind() == Kind::invalid_date);
    CHECK(parsed.error().message() == std::string("Invalid date string: Could not convert date ") +
                                          c.today + " to timezone " + c.zone);
  }
  // Only today's own midnight matters: the next day reads the skipped day fine.
  const auto next_day =
      parse_natural_date("yesterday", date_of("2025-09-08"), zone_of("America/Santiago"));
  REQUIRE(next_day);
  CHECK(format_date(*next_day) == "2025-09-07");
}

TEST_CASE("text the parser cannot read is a parse error under the parser's name") {
  const auto now = zoned("Europe/London", "2025-03-04 14:45:30");
  const auto as_date = parse_natural_date("banana", date_of("2025-03-04"), now.zone);
  const auto as_datetime = parse_natural_datetime("banana", date_of("2025-03-04"), now);
  // Both functions pass the parser's error through unchanged: the kind, the bare detail and the
  // prefixed message all match.
  for (const DateParseError& error : {as_date.error(), as_datetime.error()}) {
    CHECK(error.kind() == Kind::parse_error);
    CHECK(error.detail() == "unknown word 'banana'");
    CHECK(error.message() == "Natural date parse error: unknown word 'banana'");
  }
}

TEST_CASE("parse_natural_datetime gives now for no text, blank text and the word now") {
  // Nanoseconds are set to show that now comes back exactly, fractional part included, rather than
  // read again from text.
  const auto now = zoned("Europe/London", "2025-03-04 14:45:30", drev::Nanos{123456789});
  for (const Text text : {Text{}, Text{"  "}, Text{"NOW"}, Text{" now "}}) {
    CAPTURE(text.value_or("<none>"));
    const auto parsed = parse_natural_datetime(text, date_of("2025-03-04"), now);
    REQUIRE(parsed);
    CHECK(parsed->instant == now.instant);
    CHECK(parsed->zone == now.zone);
  }
}

TEST_CASE("parse_natural_datetime accepts times on today only") {
  const auto today = date_of("2025-03-04");
  const auto afternoon = zoned("Europe/London", "2025-03-04 14:45:30");
  // Half an hour past midnight, so going back two hours lands on the previous day.
  const auto early = zoned("Europe/London", "2025-03-04 00:30:00");

  SUBCASE("times on today") {
    const struct {
      const char* text;
      const char* expected;
    } cases[] = {
        {"09:30", "2025-03-04T09:30:00+00:00"},       {"3pm", "2025-03-04T15:00:00+00:00"},
        {"2 hours ago", "2025-03-04T12:45:30+00:00"}, {"midnight", "2025-03-04T00:00:00+00:00"},
        {"today", "2025-03-04T00:00:00+00:00"},
    };
    for (const auto& c : cases) {
      CAPTURE(c.text);
      // today and midnight both give the start of the day; 2 hours ago from 14:45:30 gives
      // 12:45:30.
      const auto parsed = parse_natural_datetime(c.text, today, afternoon);
      REQUIRE_MESSAGE(parsed, failure_text(parsed));
      CHECK(format_rfc3339(*parsed) == c.expected);
    }
  }
  SUBCASE("anything on another day names the text as given and both dates") {
    const struct {
      drev::ZonedDateTime now;
      const char* text;
      const char* parsed_date;
    } cases[] = {
        {afternoon, "yesterday", "2025-03-03"},
        {afternoon, " tomorrow 9am ", "2025-03-05"},
        {afternoon, "2025-08-03", "2025-08-03"},
        {early, "2 hours ago", "2025-03-03"},
    };
    for (const auto& c : cases) {
      CAPTURE(c.text);
      // The message quotes the text untrimmed, as " tomorrow 9am " shows, followed by the date the
      // parse landed on.
      const auto parsed = parse_natural_datetime(c.text, today, c.now);
      REQUIRE_FALSE(parsed);
      CHECK(parsed.error().kind() == Kind::invalid_date);
      CHECK(parsed.error().message() == today_only_message(c.text, c.parsed_date));
    }
  }
}
