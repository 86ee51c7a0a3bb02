#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/base/error.hpp"
#include "core/base/time.hpp"

// Strict parsers for the date and time texts the system reads. Their failure
// messages reach users, so they are fixed texts.
namespace drev {

// Fields collected by parse_fields; absent when the pattern has no such field.
struct ParsedFields {
  std::optional<long long> year, month, day, hour, minute, second, nanosecond;
  std::optional<long long> offset_seconds;
};

// Reads `text` against a strftime-style pattern. Supported: %Y %m %d %H %M
// %S %z %% and literal characters; white space in the pattern matches any
// run of white space (also none).
Result<ParsedFields> parse_fields(std::string_view text, std::string_view pattern);

// A calendar date; the pattern must have %Y, %m and %d.
Result<Date> parse_date(std::string_view text, std::string_view pattern = "%Y-%m-%d");
// parse_date limited to the years 1 to 9999, the years a file name or a
// Python date can carry ("input is out of range" otherwise).
Result<Date> parse_calendar_date(std::string_view text, std::string_view pattern = "%Y-%m-%d");

struct HourMinute {
  int hour;
  int minute;
};
// "%H:%M"-style time of day (one or two digits each).
Result<HourMinute> parse_hour_minute(std::string_view text);

// A date and time with an explicit offset (the pattern must have %z); the
// instant it denotes.
Result<Instant> parse_instant_with_offset(std::string_view text, std::string_view pattern);

// Any RFC 3339 date-time, converted to the zone "UTC".
Result<ZonedDateTime> parse_rfc3339(std::string_view text);

// An unsigned 32-bit decimal integer (an optional leading "+").
Result<std::uint32_t> parse_u32(std::string_view text);

}  // namespace drev
