/*
 * Looks up time zones in the date library's tz database, converts between local times and
 * instants, and formats dates and times as text. Zone wraps a time_zone pointer; ZonedDateTime
 * pairs an instant with its zone and derives the local time, offset and abbreviation from the
 * zone's rules at that instant. A local time becomes an instant only when it lies within the
 * representable days and the zone maps it to exactly one instant. The formatting functions
 * assemble RFC 3339 text from zero_padded pieces, and serialize_datetime writes zones named UTC
 * with a Z suffix and microseconds.
 */
#include "core/base/time.hpp"

#include <cstdlib>

#include "core/base/text.hpp"

namespace drev {

using std::chrono::floor;
using std::chrono::seconds;

Result<Zone> Zone::find(std::string_view name) {
  try {
    // locate_zone throws for an unknown name; that exception becomes a failed Result.
    return Zone(date::locate_zone(name));
  } catch (const std::exception&) {
    return fail(cat("'", name, "' is not a valid timezone"));
  }
}

Zone Zone::utc() {
  // Looked up once per process and reused on each call.
  static const date::time_zone* const utc = date::locate_zone("UTC");
  return Zone(utc);
}

bool Zone::is_utc_name() const { return name() == "UTC" || name() == "Etc/UTC"; }

LocalTime ZonedDateTime::local() const { return zone.tz()->to_local(instant); }

Date ZonedDateTime::local_date() const { return Date{floor<date::days>(local())}; }

bool ZonedDateTime::is_second_pass() const {
  const auto info = zone.tz()->get_info(floor<seconds>(local()));
  // During a repeated hour the first offset belongs to the earlier pass and the second to the
  // later one; matching the second means this instant falls in the later pass.
  return info.result == date::local_info::ambiguous && offset() == info.second.offset;
}

seconds ZonedDateTime::offset() const { return zone.tz()->get_info(floor<seconds>(instant)).offset; }

std::string ZonedDateTime::abbreviation() const {
  return zone.tz()->get_info(floor<seconds>(instant)).abbrev;
}

namespace {

constexpr date::local_days kFirstDay{kFirstRepresentableDay.time_since_epoch()};
// An exclusive bound: the day after the last representable day.
constexpr date::local_days kEndDay{kLastRepresentableDay.time_since_epoch() + date::days{1}};

}  // namespace

std::optional<Instant> resolve_unique(LocalTime local, Zone zone) {
  // Local times outside the representable days give no instant.
  if (local < kFirstDay || local >= kEndDay) return std::nullopt;
  const auto info = zone.tz()->get_info(floor<seconds>(local));
  // A local time skipped by a gap or repeated by an overlap has no single instant.
  if (info.result != date::local_info::unique) return std::nullopt;
  // Subtracting the offset: 12:00 local at +02:00 gives 10:00 UTC.
  return Instant{local.time_since_epoch() - info.first.offset};
}

bool in_instant_range(Date date) {
  const date::local_days day{date};
  return day >= kFirstDay && day < kEndDay;
}

LocalTime local_time_of(Date date, int hour, int minute, int second, Nanos subsecond) {
  if (!in_instant_range(date)) {
    // Dates outside the range clamp to the extreme LocalTime values, which resolve_unique then
    // rejects.
    return date::local_days{date} < kFirstDay ? LocalTime::min() : LocalTime::max();
  }
  return LocalTime{date::local_days{date}.time_since_epoch()} + std::chrono::hours{hour} +
         std::chrono::minutes{minute} + seconds{second} + subsecond;
}

std::optional<Instant> resolve_unique_on(Date date, int hour, int minute, int second, Zone zone) {
  return resolve_unique(local_time_of(date, hour, minute, second), zone);
}

bool is_valid_date(long long year, long long month, long long day) {
  // Checking the ranges first keeps the int and unsigned conversions below in range; ok() then
  // rejects days like February 30.
  if (year < -32767 || year > 32767 || month < 1 || month > 12 || day < 1 || day > 31) {
    return false;
  }
  return date::year_month_day{date::year{static_cast<int>(year)},
                              date::month{static_cast<unsigned>(month)},
                              date::day{static_cast<unsigned>(day)}}
      .ok();
}

LongNanos span_between(Instant from, Instant to) {
  // Both sides are widened to LongNanos before subtracting.
  return LongNanos{to.time_since_epoch()} - LongNanos{from.time_since_epoch()};
}

long long unix_seconds(Instant instant) {
  return floor<seconds>(instant).time_since_epoch().count();
}

std::string format_date(Date date) {
  return cat(zero_padded(static_cast<int>(date.year()), 4), "-",
             zero_padded(static_cast<unsigned>(date.month()), 2), "-",
             zero_padded(static_cast<unsigned>(date.day()), 2));
}

std::string format_fraction(Nanos subsecond) {
  const long long ns = subsecond.count();
  if (ns == 0) return "";
  // Uses the shortest of 3, 6 or 9 digits that is exact: 500,000,000 ns gives ".500" and 1,500,000
  // ns gives ".001500".
  if (ns % 1'000'000 == 0) return "." + zero_padded(ns / 1'000'000, 3);
  if (ns % 1'000 == 0) return "." + zero_padded(ns / 1'000, 6);
  return "." + zero_padded(ns, 9);
}

std::string format_local(LocalTime local, char separator) {
  const auto day = floor<date::days>(local);
  // Flooring to days also handles times before the epoch, so the time of day is never negative.
  const date::hh_mm_ss<Nanos> time{local - day};
  return cat(format_date(Date{day}), std::string_view(&separator, 1),
             zero_padded(time.hours().count(), 2), ":", zero_padded(time.minutes().count(), 2),
             ":", zero_padded(time.seconds().count(), 2), format_fraction(time.subseconds()));
}

std::string format_offset(seconds offset) {
  const long long total = offset.count();
  // Rounds to the nearest minute: 19,800 seconds give 330 minutes, written "+05:30".
  const long long minutes = (std::llabs(total) + 30) / 60;
  return cat(total < 0 ? "-" : "+", zero_padded(minutes / 60, 2), ":", zero_padded(minutes % 60, 2));
}

std::string format_rfc3339(const ZonedDateTime& value) {
  return format_local(value.local(), 'T') + format_offset(value.offset());
}

std::string serialize_datetime(const ZonedDateTime& value) {
  // Other zones get a numeric offset and the fraction that format_fraction chooses.
  if (!value.zone.is_utc_name()) return format_rfc3339(value);
  const auto utc = LocalTime{value.instant.time_since_epoch()};
  const auto whole = floor<seconds>(utc);
  // UTC text is cut to whole microseconds: a fraction of 0.2345678 s writes ".234567Z".
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(utc - whole).count();
  std::string text = format_local(whole, 'T');
  if (micros != 0) text += "." + zero_padded(micros, 6);
  return text + "Z";
}

Instant now_instant() {
  // The system clock reading is converted to nanosecond precision.
  return std::chrono::time_point_cast<Nanos>(std::chrono::system_clock::now());
}

}  // namespace drev
