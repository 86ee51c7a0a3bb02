/*
 * Tests the session model: the id hashed from a session's start and text fields, times of day read
 * from log files and from field maps in a zone with daylight saving, session tables read from
 * TOML, and the JSON form written and read by session_to_json and session_from_json. Expected
 * times are given as UTC texts and compared as instants, so zone and offset handling are checked
 * through their effect on the instant.
 */
#include <doctest/doctest.h>

#include <toml++/toml.h>

#include "core/base/crypto.hpp"
#include "core/base/time_parse.hpp"
#include "core/models/session_json.hpp"
#include "core/models/session_toml.hpp"

using namespace drev;

namespace {

const Zone kLondon = *Zone::find("Europe/London");
const Date kSummerDay{date::year{2025}, date::month{6}, date::day{1}};
// The days in this zone when clocks go forward and back, on which 01:30 local time is skipped or
// occurs twice.
const Date kSpringForward{date::year{2025}, date::month{3}, date::day{30}};
const Date kFallBack{date::year{2025}, date::month{10}, date::day{26}};
// Later than any instant can be.
const Date kFarFuture{date::year{3000}, date::month{1}, date::day{1}};

// Dereferences without a check, so every text passed here must parse.
ZonedDateTime utc(const char* text) { return *parse_rfc3339(text); }

// Turns success and failure into one string, so a check can compare a single message either way.
std::string error_of(const Result<ZonedDateTime>& r) { return r ? "" : r.error().message(); }

toml::table table_of(std::string_view text) { return toml::parse(text); }

}  // namespace

TEST_CASE("identifier of a session") {
  // The hashed text is the start's whole epoch seconds followed by five text fields, each after a
  // newline; half a second before the epoch gives -1, so the seconds are floored rather than
  // truncated toward zero.
  CHECK(compute_id(utc("1970-01-01T00:00:00Z"), {}, {}, {}, {}, {}) ==
        sha256_hex(std::string("0\n\n\n\n\n")));
  CHECK(compute_id(utc("1969-12-31T23:59:59.5Z"), {}, {}, {}, {}, {}) ==
        sha256_hex(std::string("-1\n\n\n\n\n")));
  // Only the start and the title reach the hashed text; the tracker and the note leave it
  // unchanged.
  const auto made = Session::make("Write report", {}, {}, {}, {}, {"a:1"},
                                  utc("2025-03-04T09:00:00Z"), {}, "note");
  CHECK(made.id == sha256_hex(std::string("1741078800\nWrite report\n\n\n\n")));
}

TEST_CASE("time of day in log files") {
  struct Case {
    const char* text;
    Date date;
    const char* expected;  // RFC 3339 UTC, or the error message
  };
  // In summer the zone is one hour ahead of UTC, so 09:05 local becomes 08:05 UTC, while an
  // explicit offset overrides the zone, so 09:30-05:00 becomes 14:30 UTC. Hour 24 passes the
  // format check and fails only when the date-time is resolved, whose message prints the minute
  // unpadded.
  const Case cases[] = {
      {" 09:05 ", kSummerDay, "2025-06-01T08:05:00Z"},
      {"9:5", kSummerDay, "2025-06-01T08:05:00Z"},
      {"09:30+0100", kSummerDay, "2025-06-01T08:30:00Z"},
      {"09:30+01:00", kSummerDay, "2025-06-01T08:30:00Z"},
      {"09:30-05:00", kSummerDay, "2025-06-01T14:30:00Z"},
      {"24:00", kSummerDay, "Invalid datetime: 2025-06-01 24:0"},
      {"09:30:00", kSummerDay, "Invalid time format: 09:30:00"},
      {"0930", kSummerDay, "Invalid time format: 0930"},
      {":30", kSummerDay, "cannot parse integer from empty string"},
      {"9h:30", kSummerDay, "invalid digit found in string"},
      {"99999999999:00", kSummerDay, "number too large to fit in target type"},
      {"01:30", kSpringForward, "Invalid datetime: 2025-03-30 1:30"},
      {"01:30", kFallBack, "Invalid datetime: 2025-10-26 1:30"},
      {"09:30+25:00", kSummerDay, "input is out of range"},
      {"09:30", kFarFuture, "Invalid datetime: 3000-01-01 9:30"},
      {"09:30+01:00", kFarFuture, "input is out of range"},
  };
  for (const auto& c : cases) {
    const std::string text = c.text;
    CAPTURE(text);
    const auto result = parse_time_from_toml(c.text, c.date, kLondon);
    if (result) {
      // Even a text with its own offset comes back carrying the given zone.
      CHECK(result->zone == kLondon);
      CHECK(result->instant == utc(c.expected).instant);
    } else {
      CHECK(result.error().message() == c.expected);
    }
  }
}

TEST_CASE("time of day in field maps") {
  CHECK(combine_date_time(kSummerDay, kLondon, "9:30")->instant ==
        utc("2025-06-01T08:30:00Z").instant);
  // Unlike log files, field maps refuse offsets, reject hour 25 at the format check, and report
  // skipped or repeated local times with a padded time and the zone name.
  CHECK(error_of(combine_date_time(kSummerDay, kLondon, "09:30+01:00")) ==
        "Fixed-offset time strings like '09:30+01:00' are not allowed. Use HH:MM format.");
  CHECK(error_of(combine_date_time(kSummerDay, kLondon, "25:00")) == "Invalid time format: 25:00");
  CHECK(error_of(combine_date_time(kFallBack, kLondon, "01:15")) ==
        "Ambiguous or nonexistent time for 2025-10-26 01:15:00 in Europe/London");
  CHECK(error_of(combine_date_time(kFarFuture, kLondon, "9:05")) ==
        "Ambiguous or nonexistent time for 3000-01-01 09:05:00 in Europe/London");
}

TEST_CASE("reading a session table") {
  SUBCASE("aliases are consulted only when the key is missing") {
    const auto s = session_from_table(
        table_of("title = 5\nalias = 'a'\nobjective = 'o'\naction = 'm'\nstart = '09:00'"),
        kSummerDay, kLondon);
    REQUIRE(s);
    CHECK_FALSE(s->title.has_value());
    CHECK(s->impact == "o");
    CHECK(s->mode == "m");
    CHECK_FALSE(s->id.has_value());
  }
  SUBCASE("trackers, scores and unknown keys") {
    const auto s = session_from_table(
        table_of("trackers = ['a', 1, 'b']\nreflection_score = 3000000000\nstart = '09:00'\n"
                 "end = 5\nextra = true\nid = 'abc'"),
        kSummerDay, kLondon);
    REQUIRE(s);
    CHECK(s->trackers == std::vector<std::string>{"a", "b"});
    CHECK_FALSE(s->reflection_score.has_value());
    CHECK_FALSE(s->end.has_value());
    CHECK(s->id == "abc");
    // A single text in trackers reads as a one-entry list.
    CHECK(session_from_table(table_of("trackers = 'a'\nstart = '09:00'"), kSummerDay, kLondon)
              ->trackers == std::vector<std::string>{"a"});
  }
  SUBCASE("errors") {
    CHECK(session_from_table(table_of("title = 'x'"), kSummerDay, kLondon).error().message() ==
          "Missing 'start' field in session");
    // A start that is not text is reported as missing.
    CHECK(session_from_table(table_of("start = 9"), kSummerDay, kLondon).error().message() ==
          "Missing 'start' field in session");
    // An invalid end text fails the whole session, unlike an end of the wrong type, which is
    // dropped.
    CHECK(session_from_table(table_of("start = '09:00'\nend = '25:00'"), kSummerDay, kLondon)
              .error()
              .message() == "Invalid datetime: 2025-06-01 25:0");
  }
}

TEST_CASE("JSON form") {
  const ZonedDateTime start{utc("2025-06-01T08:00:00Z").instant, kLondon};
  // The start is 08:00 UTC held in a zone one hour ahead, so its text reads 09:00+01:00.
  auto session = Session::make("t", {}, {}, {}, {}, {"a:1"}, start, {}, {});

  SUBCASE("written in record order with date-time texts") {
    session.reflection_score = 4;
    const Json json = session_to_json(session);
    // Keys follow the record's field order, and each absent optional field is written as null.
    CHECK(json.dump() ==
          R"({"id":")" + *session.id +
              R"(","title":"t","role":null,"impact":null,"mode":null,"subject":null,)"
              R"("trackers":["a:1"],"start":"2025-06-01T09:00:00+01:00","end":null,"note":null,)"
              R"("reflection_score":4})");
  }
  SUBCASE("round trip converts to UTC and compares equal") {
    // An end in the UTC zone 1.5 s after the start comes out in the Z form with six fractional
    // digits.
    session.end = ZonedDateTime{start.instant + std::chrono::milliseconds{1500}, Zone::utc()};
    const auto back = session_from_json(*parse_json(session_to_json(session).dump()));
    REQUIRE(back);
    // Reading turns every date-time to UTC, yet the session compares equal, so equality does not
    // depend on the zone.
    CHECK(*back == session);
    CHECK(back->start.zone.name() == "UTC");
    CHECK(session_to_json(*back)["end"] == "2025-06-01T08:00:01.500000Z");
  }
  SUBCASE("reading rules") {
    const auto read = [](const char* text) { return session_from_json(*parse_json(text)); };
    // end must be present even when null; alias stands in for the missing title, a lone tracker
    // text becomes a list, and unknown keys are ignored.
    const auto open = read(R"({"end": null, "start": "2025-06-01T08:00:00Z", "trackers": "x",
                              "alias": "a", "unknown": 1})");
    REQUIRE(open);
    CHECK(open->is_open());
    CHECK(open->title == "a");
    CHECK(open->trackers == std::vector<std::string>{"x"});
    CHECK_FALSE(open->id.has_value());
    CHECK(read(R"({"start": "2025-06-01T08:00:00Z"})").error().message() == "missing field `end`");
    CHECK(read(R"({"end": null})").error().message() == "missing field `start`");
    // alias counts as the title field, so giving both is a duplicate.
    CHECK(read(R"({"title": "a", "alias": "b", "start": "2025-06-01T08:00:00Z", "end": null})")
              .error()
              .message() == "duplicate field `title`");
    CHECK(read(R"({"mode": "a", "mode": "b", "start": "2025-06-01T08:00:00Z", "end": null})")
              .error()
              .message() == "duplicate field `mode`");
    // A start without an offset is rejected.
    CHECK(read(R"({"start": "2025-06-01T08:00:00", "end": null})").error().message() ==
          "premature end of input");
    const char* scored = R"({"start": "2025-06-01T08:00:00Z", "end": null, "reflection_score": )";
    CHECK(read((std::string(scored) + "-2147483648}").c_str())->reflection_score == INT32_MIN);
    CHECK_FALSE(read((std::string(scored) + "null}").c_str())->reflection_score.has_value());
    // Scores must be integers within 32 bits: one past INT32_MAX, the 64-bit unsigned maximum, a
    // fraction and a quoted number are all refused.
    for (const char* bad : {"2147483648}", "18446744073709551615}", "1.5}", "\"4\"}"}) {
      CHECK_FALSE(read((std::string(scored) + bad).c_str()));
    }
  }
}
