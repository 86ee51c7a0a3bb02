/*
 * Checks the fixed text that LogError::display builds for each kind, and that
 * format_datetime_for_log adds the zone offset only when the format string is exactly "HH:mmZ".
 */
#include <doctest/doctest.h>

#include "core/models/log.hpp"

namespace {

using drev::LogError;

}  // namespace

TEST_CASE("log errors display their fixed texts") {
  struct Case {
    LogError error;
    std::string text;
  };
  const Case cases[] = {
      {{LogError::Kind::NoActiveSession, ""}, "No active session to stop"},
      {{LogError::Kind::SessionNotFound, "ab12"},
       "Session not found: no open session with id starting 'ab12'"},
      {{LogError::Kind::InvalidTime, "25:00"}, "Invalid time value: 25:00"},
      {{LogError::Kind::AmbiguousDatetime, "2025-10-26 01:30:00 in Europe/London"},
       "Ambiguous datetime during DST transition: 2025-10-26 01:30:00 in Europe/London"},
  };
  // Session not found wraps its detail in quotes inside a longer sentence, while InvalidTime and
  // AmbiguousDatetime append the detail after a colon.
  for (const auto& c : cases) CHECK(c.error.display() == c.text);
}

TEST_CASE("log times show the offset only for the offset date format") {
  const auto zone = *drev::Zone::find("America/St_Johns");  // a half-hour offset, -03:30 in winter
  const auto local = drev::local_time_of(drev::Date{date::year{2025}, date::January, date::day{9}},
                                         7, 5, 59);
  // resolve_unique is dereferenced, so this local time must name exactly one instant in the zone;
  // 07:05:59 on a January day does.
  const drev::ZonedDateTime value{*drev::resolve_unique(local, zone), zone};
  // Seconds are dropped in every format, and the -03:30 offset is written without a colon as
  // -0330.
  CHECK(drev::format_datetime_for_log(value, "HH:mmZ") == "07:05-0330");
  CHECK(drev::format_datetime_for_log(value, "HH:mm") == "07:05");
  CHECK(drev::format_datetime_for_log(value, "anything else") == "07:05");
}
