/*
 * Places a parsed NaturalExpression on the timeline relative to a base date-time. evaluate
 * dispatches on the variant: the base itself, a span subtracted from the base instant, or a day
 * and time. For a day and time, DayVisitor picks a day from the base's local day, a typed or
 * implied time of day is added, and the zone's offset data turns the result into an instant. Day
 * arithmetic is kept between kFirstRepresentableDay and kLastRepresentableDay, and every failure
 * returns a Result error with text meant for the user.
 */
#include "core/query/natural_evaluate.hpp"

#include <string>

#include "core/base/text.hpp"

namespace drev {

namespace {

using std::chrono::seconds;

// The check runs on the long long before the value is narrowed to int, so a huge offset such as
// "99999999999 days ago" fails instead of wrapping.
Result<date::local_days> checked_day(long long days_since_epoch) {
  if (days_since_epoch < kFirstRepresentableDay.time_since_epoch().count() ||
      days_since_epoch > kLastRepresentableDay.time_since_epoch().count()) {
    return fail("date out of range");
  }
  return date::local_days{date::days{static_cast<int>(days_since_epoch)}};
}

Result<date::local_days> calendar_day(const CalendarDay& day, Date base_day) {
  // A missing year takes the base's year, so "Feb 29" with a 2023 base fails with "there is no
  // date 2023-02-29".
  const int year = day.year.value_or(static_cast<int>(base_day.year()));
  if (!is_valid_date(year, day.month, day.day)) {
    return fail(cat("there is no date ", zero_padded(year, 4), "-", zero_padded(day.month, 2), "-",
                    zero_padded(day.day, 2)));
  }
  const date::local_days days{Date{date::year{year}, date::month{day.month}, date::day{day.day}}};
  return checked_day(days.time_since_epoch().count());
}

date::local_days weekday_step(const WeekdayStep& step, date::local_days base_day) {
  const date::weekday base_weekday{base_day};
  date::days distance =
      step.direction < 0 ? base_weekday - step.weekday : step.weekday - base_weekday;
  // Weekday subtraction always gives 0 to 6 days, and 0 becomes 7, so "next monday" on a Monday is
  // a week later. From a Wednesday, "last monday" is 2 days back and "next monday" 5 days ahead.
  if (distance == date::days{0}) distance = date::days{7};
  return step.direction < 0 ? base_day - distance : base_day + distance;
}

struct DayVisitor {
  date::local_days base_day;

  Result<date::local_days> operator()(const DayOffset& offset) const {
    // The offset is added to the base's day count first and range-checked only afterwards.
    return checked_day(base_day.time_since_epoch().count() + offset.days);
  }
  Result<date::local_days> operator()(const WeekdayStep& step) const {
    return weekday_step(step, base_day);
  }
  Result<date::local_days> operator()(const CalendarDay& day) const {
    return calendar_day(day, Date{base_day});
  }
};

std::string clock_text(const TimeOfDay& time) {
  std::string text = cat(zero_padded(time.hour, 2), ":", zero_padded(time.minute, 2));
  // Seconds are shown only when non-zero: "09:05", but "09:05:30".
  if (time.second != 0) text += cat(":", zero_padded(time.second, 2));
  return text;
}

LocalTime at_time(date::local_days day, const TimeOfDay& time) {
  return local_time_of(Date{day}, time.hour, time.minute, time.second);
}

// A typed time of day: exactly one instant or an error naming the day and zone.
Result<ZonedDateTime> typed_time(date::local_days day, const TimeOfDay& time, Zone zone) {
  const LocalTime local = at_time(day, time);
  const auto info = zone.tz()->get_info(std::chrono::floor<seconds>(local));
  if (info.result == date::local_info::unique) {
    // UTC is the local reading minus the zone offset.
    return ZonedDateTime{Instant{local.time_since_epoch() - info.first.offset}, zone};
  }
  // The only cases left are a skipped local time (nonexistent) and a repeated one (ambiguous).
  const char* problem =
      info.result == date::local_info::nonexistent ? " does not exist on " : " occurs twice on ";
  return fail(cat(clock_text(time), problem, format_date(Date{day}), " in ", zone.name()));
}

// A time the user did not type: read the way a clock is read across a change.
ZonedDateTime implied_time(LocalTime local, Zone zone) {
  // Before a skip, and on the first pass of a repeat, the earlier offset holds.
  const auto info = zone.tz()->get_info(std::chrono::floor<seconds>(local));
  // In a one-hour skip, a local 02:30 read with the offset from before the skip lands on the
  // instant shown as 03:30.
  return ZonedDateTime{Instant{local.time_since_epoch() - info.first.offset}, zone};
}

Result<ZonedDateTime> day_and_time(const DayAndTime& parsed, const ZonedDateTime& base) {
  const LocalTime base_local = base.local();
  const auto base_day = std::chrono::floor<date::days>(base_local);
  // Without a day part the base's own local day is used; range errors from the visitor are passed
  // on.
  const auto day = parsed.day ? DREV_TRY(std::visit(DayVisitor{base_day}, *parsed.day)) : base_day;
  if (parsed.time) return typed_time(day, *parsed.time, base.zone);
  const auto* offset = parsed.day ? std::get_if<DayOffset>(&*parsed.day) : nullptr;
  // Only a counted DayOffset keeps the base's clock: "2 days ago" at 15:20 gives 15:20 two days
  // earlier. "yesterday", weekday steps and calendar days start at 00:00.
  const Nanos clock = offset && offset->keeps_clock_time ? base_local - base_day : Nanos{0};
  return implied_time(LocalTime{day} + clock, base.zone);
}

long long seconds_per(TimeUnit unit) {
  switch (unit) {
    case TimeUnit::second: return 1;
    case TimeUnit::minute: return 60;
    case TimeUnit::hour: return 3600;
    case TimeUnit::day: return 86400;
    case TimeUnit::week: return 7 * 86400;
  }
  return 1;
}

Result<ZonedDateTime> elapsed_span(const ElapsedSpan& span, const ZonedDateTime& base) {
  // "3 hours ago" gives 3 × 3600 = 10800 seconds.
  const long long back = span.count * seconds_per(span.unit);
  // Counted to the first representable day, not to the earliest instant: the
  // local reading of an instant just after that one can fall before it.
  const long long since_first_day =
      std::chrono::floor<seconds>(base.instant).time_since_epoch().count() -
      seconds{kFirstRepresentableDay.time_since_epoch()}.count();
  // Going back further than the first representable day fails instead of producing an instant
  // outside the supported range.
  if (back > since_first_day) return fail("date out of range");
  return ZonedDateTime{base.instant - seconds{back}, base.zone};
}

}  // namespace

Result<ZonedDateTime> evaluate(const NaturalExpression& expression, const ZonedDateTime& base) {
  // "now" returns the base unchanged, zone included.
  if (std::holds_alternative<BaseInstant>(expression)) return base;
  if (const auto* span = std::get_if<ElapsedSpan>(&expression)) return elapsed_span(*span, base);
  return day_and_time(std::get<DayAndTime>(expression), base);
}

}  // namespace drev
