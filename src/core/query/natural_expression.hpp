#pragma once

#include <date/date.h>

#include <optional>
#include <variant>

#include "core/query/natural_lexicon.hpp"

// What a piece of everyday date and time text says, before it is placed
// relative to a base date-time.
namespace drev {

struct TimeOfDay {
  int hour;
  int minute;
  int second;
};

// A day counted from the base's local day: today 0, yesterday -1, "2 weeks ago" -14.
struct DayOffset {
  long long days;
  // A counted span ("2 days ago") measures back from the base, so it keeps the
  // base's clock time; a named day ("yesterday") means the day from its start.
  bool keeps_clock_time;
};

// "last monday" (direction -1) or "next monday" (+1): never the base's own day.
struct WeekdayStep {
  date::weekday weekday;
  int direction;
};

// A day of the calendar; without a year it is in the base's year.
struct CalendarDay {
  std::optional<int> year;
  unsigned month;
  unsigned day;
};

using DaySpec = std::variant<DayOffset, WeekdayStep, CalendarDay>;

// A day, a time of day, or both. Without a day it is the base's local day;
// without a time, see DayOffset.
struct DayAndTime {
  std::optional<DaySpec> day;
  std::optional<TimeOfDay> time;
};

// "2 hours ago": elapsed time back from the base instant.
struct ElapsedSpan {
  long long count;
  TimeUnit unit;
};

// "now": the base itself.
struct BaseInstant {};

using NaturalExpression = std::variant<BaseInstant, ElapsedSpan, DayAndTime>;

}  // namespace drev
