#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/base/error.hpp"
#include "core/base/time.hpp"

namespace drev {

using OptionalText = std::optional<std::string>;

// One timed stretch of work. A plain value: no invariants are enforced here.
struct Session {
  OptionalText id{};  // stored identifier; computed on demand when absent
  OptionalText title{};
  OptionalText role{};
  OptionalText impact{};
  OptionalText mode{};
  OptionalText subject{};
  std::vector<std::string> trackers{};
  ZonedDateTime start;
  std::optional<ZonedDateTime> end{};
  OptionalText note{};
  std::optional<std::int32_t> reflection_score{};
  OptionalText reflection{};

  // A session with a stored identifier computed from the given values and no reflection.
  static Session make(OptionalText title, OptionalText role, OptionalText impact, OptionalText mode,
                      OptionalText subject, std::vector<std::string> trackers, ZonedDateTime start,
                      std::optional<ZonedDateTime> end, OptionalText note);

  // The stored identifier, or the one computed from the current fields.
  std::string effective_id() const;

  // now - start; meaningful for open sessions only.
  Nanos elapsed(Instant now) const { return now - start.instant; }

  bool is_open() const { return !end.has_value(); }

  friend bool operator==(const Session&, const Session&) = default;
};

// SHA-256 (hex) of the start's Unix second and the five text fields, joined by line feeds.
std::string compute_id(const ZonedDateTime& start, const OptionalText& title,
                       const OptionalText& role, const OptionalText& impact,
                       const OptionalText& mode, const OptionalText& subject);

// Time of day as written in log files: "HH:MM", or "HH:MM" with an explicit
// offset, on the log's date, resolved in the log's zone.
Result<ZonedDateTime> parse_time_from_toml(std::string_view text, Date date, Zone zone);

// The stricter time of day of field maps: "HH:MM" only.
Result<ZonedDateTime> combine_date_time(Date date, Zone zone, std::string_view text);

// A field map as built from a Python dict: text, list of texts or integer values.
using FieldValue = std::variant<std::string, std::vector<std::string>, std::int32_t>;
using FieldMap = std::vector<std::pair<std::string, FieldValue>>;

// Builds a session from a field map; always stores an identifier.
Result<Session> session_from_field_map(const FieldMap& fields, Date date, Zone zone);

}  // namespace drev
