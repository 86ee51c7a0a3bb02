#pragma once

#include <date/date.h>
#include <date/tz.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.hpp"

namespace drev {

using Nanos = std::chrono::nanoseconds;
using Instant = date::sys_time<Nanos>;
using LocalTime = date::local_time<Nanos>;
using Date = date::year_month_day;

// A zone of the IANA time-zone database, identified by the name it was found
// under (links keep their own name: "UTC" stays "UTC").
class Zone {
 public:
  // Fails with "'<name>' is not a valid timezone".
  static Result<Zone> find(std::string_view name);
  static Zone utc();

  const std::string& name() const { return tz_->name(); }
  const date::time_zone* tz() const { return tz_; }
  // True for the zones whose date-times are written with a literal "Z".
  bool is_utc_name() const;

  friend bool operator==(Zone a, Zone b) { return a.tz_ == b.tz_; }

 private:
  explicit Zone(const date::time_zone* tz) : tz_(tz) {}
  const date::time_zone* tz_;
};

// An instant with nanosecond precision together with the zone it is read in.
struct ZonedDateTime {
  Instant instant;
  Zone zone;

  LocalTime local() const;
  // The calendar date of the local reading.
  Date local_date() const;
  // True when the local reading occurs twice and this is its second occurrence.
  bool is_second_pass() const;
  std::chrono::seconds offset() const;
  std::string abbreviation() const;

  // Date-times are the same when they denote the same instant, whatever the zone.
  friend bool operator==(const ZonedDateTime& a, const ZonedDateTime& b) {
    return a.instant == b.instant;
  }
};

// The instant of a local wall-clock time, when it maps to exactly one; a
// time in a gap or in a repeated hour has none, and neither has a time
// outside the days of in_instant_range.
std::optional<Instant> resolve_unique(LocalTime local, Zone zone);

// Whether every time of the day, in any zone, is an Instant: the years 1678 to
// 2261 (a 64-bit count of nanoseconds since 1970 reaches from 1677 to 2262).
bool in_instant_range(Date date);

// The local midnight-based time of a civil date plus hour/minute/second. A day
// outside in_instant_range gives a time that resolves to no instant, rather
// than one wrapped around into the range.
LocalTime local_time_of(Date date, int hour, int minute, int second, Nanos subsecond = Nanos{0});

// A difference of instants: it can exceed the 292 years of a 64-bit nanosecond count.
using LongNanos = std::chrono::duration<__int128, std::nano>;

// `to` minus `from`, exactly.
LongNanos span_between(Instant from, Instant to);

// The first and last days of in_instant_range.
inline constexpr date::sys_days kFirstRepresentableDay{date::year{1678} / 1 / 1};
inline constexpr date::sys_days kLastRepresentableDay{date::year{2261} / 12 / 31};

// resolve_unique of a local date and time.
std::optional<Instant> resolve_unique_on(Date date, int hour, int minute, int second, Zone zone);

bool is_valid_date(long long year, long long month, long long day);

// Sub-second part of a time point, always in [0, 1s).
template <class Clock>
Nanos subsecond_of(std::chrono::time_point<Clock, Nanos> t) {
  return t - std::chrono::floor<std::chrono::seconds>(t);
}

// Whole seconds since the Unix epoch, floored.
long long unix_seconds(Instant instant);

// "YYYY-MM-DD".
std::string format_date(Date date);
// "YYYY-MM-DD<sep>HH:MM:SS" followed by format_fraction of the sub-second part.
std::string format_local(LocalTime local, char separator);
// "", or "." and 3, 6 or 9 digits: the fewest that show the value exactly.
std::string format_fraction(Nanos subsecond);
// "+HH:MM" / "-HH:MM", seconds rounded to the nearest minute.
std::string format_offset(std::chrono::seconds offset);
// RFC 3339 in the value's own zone, always with a numeric offset.
std::string format_rfc3339(const ZonedDateTime& value);
// The date-time text of files: "Z" form for the UTC zones, RFC 3339 otherwise.
std::string serialize_datetime(const ZonedDateTime& value);

// Current instant of the host clock.
Instant now_instant();

}  // namespace drev
