#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/error.hpp"
#include "core/base/time.hpp"
#include "core/models/session.hpp"

namespace drev {

// Display names of tracker ids, written as comments next to the ids.
using TrackerNames = std::map<std::string, std::string>;

// The failures of the timeline operations.
struct LogError {
  enum class Kind { NoActiveSession, SessionNotFound, InvalidTime, AmbiguousDatetime };
  Kind kind;
  std::string detail;  // the id prefix or the offending time text; empty for NoActiveSession

  std::string display() const;
};

template <class T>
using LogResult = std::expected<T, LogError>;

// Minutes recorded on one day, in total and broken down.
struct LogSummary {
  std::int64_t total_minutes = 0;
  std::map<std::string, std::int64_t> by_title;
  std::map<std::string, std::int64_t> by_tracker;
  std::map<std::string, std::int64_t> by_tracker_source;
  std::optional<double> mean_reflection_score;
  bool has_concurrent_sessions = false;
};

// The sessions of one calendar day, kept in the order they were added or read.
struct Log {
  std::vector<Session> timeline;
  Date date;
  Zone timezone;

  // The text of the day's log file; `names` label the tracker ids. A log
  // file holds times of its own day only, so a session that starts or ends
  // on another date in the log's zone is refused.
  Result<std::string> to_log_file(const TrackerNames& names) const;
  // Fails for the first session that starts or ends on another date.
  Result<void> check_sessions_on_date() const;
  // Parses a log file text.
  static Result<Log> from_log_file(std::string_view text);

  // A copy with `session` appended; no checks.
  Log start_session(Session session) const;
  // A copy in which the first open session whose id starts with `id_prefix` ends at `stop_time`.
  LogResult<Log> stop_session(std::string_view id_prefix, const ZonedDateTime& stop_time) const;
  // A copy in which every open session ends at `stop_time`.
  LogResult<Log> stop_all_active_sessions(const ZonedDateTime& stop_time) const;

  std::vector<Session> active_sessions() const;
  bool is_closed() const;
  // Whether two sessions overlap in time (an open one runs on for ever).
  bool has_overlapping_sessions() const;
  // Sum of the sessions' lengths; open sessions run to now (today) or to the day's end.
  LogResult<LongNanos> total_recorded_time() const;
  LogSummary summary(const ZonedDateTime& now) const;
};

// SHA-256 of the text, as 64 lowercase hexadecimal characters.
std::string calculate_hash(std::string_view text);

// The time of day as the log file shows it: "HH:MM", or "HH:MM+hhmm" for the
// date format "HH:mmZ".
std::string format_datetime_for_log(const ZonedDateTime& value, std::string_view date_format);

}  // namespace drev
