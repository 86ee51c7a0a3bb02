/*
 * Tests the edges of the instant range: in_instant_range and resolve_unique agree, day by day, on
 * which local times become a 64-bit nanosecond instant, texts dated outside that range are out of
 * range, and span_between measures the whole span between the first and last reachable days.
 */
#include <doctest/doctest.h>

#include "core/base/time_parse.hpp"

using namespace drev;

namespace {

Date day(int year, unsigned month, unsigned day_of_month) {
  return Date{date::year{year}, date::month{month}, date::day{day_of_month}};
}

}  // namespace

TEST_CASE("local times resolve only on the days a nanosecond instant can hold") {
  const Zone utc = Zone::utc();
  struct Case {
    Date date;
    int hour;
    int minute;
    bool resolves;
  };
  const Case cases[] = {
      {day(1677, 12, 31), 23, 59, false},
      {day(1678, 1, 1), 0, 0, true},
      {day(2261, 12, 31), 23, 59, true},
      {day(2262, 1, 1), 0, 0, false},
      {day(9999, 12, 31), 9, 0, false},  // would wrap around to 1816
      {day(1, 1, 1), 9, 0, false},
  };
  for (const auto& c : cases) {
    CAPTURE(format_date(c.date));
    // Each date is judged both by in_instant_range and by resolving a local time on it, so the two
    // must agree.
    CHECK(in_instant_range(c.date) == c.resolves);
    CHECK(resolve_unique(local_time_of(c.date, c.hour, c.minute, 0), utc).has_value() ==
          c.resolves);
  }
}

TEST_CASE("offset and RFC 3339 texts beyond the clock's range are out of range") {
  CHECK(parse_instant_with_offset("9999-12-31T09:00+0100", "%Y-%m-%dT%H:%M%z").error().message() ==
        "input is out of range");
  CHECK(parse_rfc3339("0001-01-01T00:00:00-05:00").error().message() == "input is out of range");
  CHECK(parse_rfc3339("2261-12-31T23:59:59Z").has_value());
}

TEST_CASE("the span between the clock's first and last instants is exact") {
  const Instant first = *resolve_unique(local_time_of(day(1678, 1, 1), 0, 0, 0), Zone::utc());
  const Instant last = *resolve_unique(local_time_of(day(2261, 12, 31), 0, 0, 0, Nanos{1}),
                                       Zone::utc());
  // 213,300 days of 86,400,000,000,000 ns each come to about 1.84e19 ns, beyond the signed 64-bit
  // maximum of about 9.22e18, so the expected count is computed in __int128.
  const __int128 days = 213'300;
  CHECK(span_between(first, last).count() == days * 86'400'000'000'000 + 1);
  CHECK(span_between(last, first).count() == -(days * 86'400'000'000'000 + 1));
}
