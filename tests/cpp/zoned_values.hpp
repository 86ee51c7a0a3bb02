#pragma once

#include <doctest/doctest.h>

#include <string>
#include <string_view>

#include "core/base/time.hpp"
#include "core/base/time_parse.hpp"

// Dates and date-times written as text, for readable test tables.
namespace drev::testing {

inline Date date_of(std::string_view text) {
  const auto parsed = parse_date(text);
  REQUIRE(parsed);
  return *parsed;
}

inline Zone zone_of(std::string_view name) {
  const auto zone = Zone::find(name);
  REQUIRE(zone);
  return *zone;
}

// "YYYY-MM-DD HH:MM:SS" on the wall clock of `zone`, which must name one instant.
inline ZonedDateTime zoned(std::string_view zone_name, std::string_view local,
                           Nanos subsecond = Nanos{0}) {
  const auto fields = parse_fields(local, "%Y-%m-%d %H:%M:%S");
  REQUIRE(fields);
  const Zone zone = zone_of(zone_name);
  const auto instant = resolve_unique(
      local_time_of(date_of(local.substr(0, 10)), static_cast<int>(*fields->hour),
                    static_cast<int>(*fields->minute), static_cast<int>(*fields->second),
                    subsecond),
      zone);
  REQUIRE(instant);
  return ZonedDateTime{*instant, zone};
}

// The message of a failed result, to show beside a failed REQUIRE.
template <class Parsed>
std::string failure_text(const Parsed& result) {
  return result ? std::string() : std::string(result.error().message());
}

}  // namespace drev::testing
