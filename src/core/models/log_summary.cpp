#include "core/models/log.hpp"

namespace drev {

namespace {

// The source of a tracker id: the part before the first colon (the whole id without one).
std::string_view tracker_source(std::string_view tracker) {
  return tracker.substr(0, tracker.find(':'));
}

}  // namespace

LogSummary Log::summary(const ZonedDateTime& now) const {
  const bool is_today = date == now.local_date();
  // Open sessions on another day count up to 23:59 of the log's day.
  const Instant day_end =
      resolve_unique(local_time_of(date, 23, 59, 0), timezone).value_or(now.instant);

  LogSummary result;
  std::int64_t scored_minutes = 0;
  double weighted_scores = 0;
  for (const Session& s : timeline) {
    const Instant end = s.end ? s.end->instant : (is_today ? now.instant : day_end);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(span_between(s.start.instant, end));
    const std::int64_t minutes = seconds.count() / 60;

    result.total_minutes += minutes;
    result.by_title[s.title.value_or("")] += minutes;
    for (const std::string& tracker : s.trackers) {
      result.by_tracker[tracker] += minutes;
      const std::string_view source = tracker_source(tracker);
      if (!source.empty()) result.by_tracker_source[std::string(source)] += minutes;
    }
    if (s.reflection_score) {
      scored_minutes += minutes;
      weighted_scores += static_cast<double>(minutes) * *s.reflection_score;
    }
  }
  if (scored_minutes > 0) {
    result.mean_reflection_score = weighted_scores / static_cast<double>(scored_minutes);
  }
  result.has_concurrent_sessions = has_overlapping_sessions();
  return result;
}

}  // namespace drev
