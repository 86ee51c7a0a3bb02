#include "core/models/log.hpp"

#include <algorithm>

#include "core/base/crypto.hpp"
#include "core/base/text.hpp"

namespace drev {

namespace {


// A session as the span [start, end) it claims; an open one runs on for ever.
struct Span {
  Instant start;
  Instant end;
};

Span span_of(const Session& s) {
  return {s.start.instant, s.end ? s.end->instant : Instant::max()};
}

}  // namespace

std::string LogError::display() const {
  switch (kind) {
    case Kind::NoActiveSession:
      return "No active session to stop";
    case Kind::SessionNotFound:
      return cat("Session not found: no open session with id starting '", detail, "'");
    case Kind::InvalidTime:
      return cat("Invalid time value: ", detail);
    case Kind::AmbiguousDatetime:
      return cat("Ambiguous datetime during DST transition: ", detail);
  }
  return detail;
}

Log Log::start_session(Session session) const {
  Log copy = *this;
  copy.timeline.push_back(std::move(session));
  return copy;
}

LogResult<Log> Log::stop_session(std::string_view id_prefix, const ZonedDateTime& stop_time) const {
  for (size_t i = 0; i < timeline.size(); ++i) {
    const Session& s = timeline[i];
    if (s.is_open() && s.effective_id().starts_with(id_prefix)) {
      Log copy = *this;
      copy.timeline[i].end = stop_time;
      return copy;
    }
  }
  return std::unexpected(LogError{LogError::Kind::SessionNotFound, std::string(id_prefix)});
}

LogResult<Log> Log::stop_all_active_sessions(const ZonedDateTime& stop_time) const {
  if (is_closed()) return std::unexpected(LogError{LogError::Kind::NoActiveSession, {}});
  Log copy = *this;
  for (Session& s : copy.timeline) {
    if (s.is_open()) s.end = stop_time;
  }
  return copy;
}

std::vector<Session> Log::active_sessions() const {
  std::vector<Session> open;
  for (const Session& s : timeline) {
    if (s.is_open()) open.push_back(s);
  }
  return open;
}

bool Log::is_closed() const {
  for (const Session& s : timeline) {
    if (s.is_open()) return false;
  }
  return true;
}

bool Log::has_overlapping_sessions() const {
  // Two spans x and y overlap when x.start < y.end and y.start < x.end. In
  // order of start, each span is held against the ones before it: their
  // greatest end decides, among those that start before its own end (all
  // of them, unless the span ends before it starts).
  std::vector<Span> spans;
  spans.reserve(timeline.size());
  for (const Session& s : timeline) spans.push_back(span_of(s));
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.start < b.start; });
  std::vector<Instant> greatest_end_before(spans.size() + 1, Instant::min());
  for (size_t i = 0; i < spans.size(); ++i) {
    const Span& span = spans[i];
    size_t candidates = i;
    if (span.end <= span.start) {
      const auto first_too_late = std::lower_bound(
          spans.begin(), spans.begin() + static_cast<std::ptrdiff_t>(i), span.end,
          [](const Span& other, Instant end) { return other.start < end; });
      candidates = static_cast<size_t>(first_too_late - spans.begin());
    }
    if (span.start < greatest_end_before[candidates]) return true;
    greatest_end_before[i + 1] = std::max(greatest_end_before[i], span.end);
  }
  return false;
}

LogResult<LongNanos> Log::total_recorded_time() const {
  const Instant now = now_instant();
  // Today is the date in the log's own zone, wherever the machine is.
  const bool is_today = date == ZonedDateTime{now, timezone}.local_date();
  LongNanos total{0};
  for (const Session& s : timeline) {
    Instant end;
    if (s.end) {
      end = s.end->instant;
    } else if (is_today) {
      end = now;
    } else {
      const auto resolved = resolve_unique(local_time_of(date, 23, 59, 59), timezone);
      if (!resolved) {
        return std::unexpected(LogError{LogError::Kind::AmbiguousDatetime,
                                        cat(format_date(date), " 23:59:59 in ", timezone.name())});
      }
      end = *resolved;
    }
    total += span_between(s.start.instant, end);
  }
  return total;
}

std::string calculate_hash(std::string_view text) { return sha256_hex(text); }

}  // namespace drev
