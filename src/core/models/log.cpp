#include "core/models/log.hpp"

#include <ctime>

#include "core/base/crypto.hpp"
#include "core/base/text.hpp"

namespace drev {

namespace {

// The calendar date of the host's clock in the host's own zone (TZ or /etc/localtime).
Date host_local_today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return Date{date::year{local.tm_year + 1900}, date::month{static_cast<unsigned>(local.tm_mon + 1)},
              date::day{static_cast<unsigned>(local.tm_mday)}};
}

bool overlap(const Session& earlier, const Session& later) {
  const bool later_starts_in_time =
      !earlier.end || later.start.instant < earlier.end->instant;
  const bool earlier_starts_in_time =
      !later.end || earlier.start.instant < later.end->instant;
  return later_starts_in_time && earlier_starts_in_time;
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

std::vector<std::pair<size_t, size_t>> Log::session_overlaps() const {
  std::vector<std::pair<size_t, size_t>> pairs;
  for (size_t a = 0; a < timeline.size(); ++a) {
    for (size_t b = a + 1; b < timeline.size(); ++b) {
      if (overlap(timeline[a], timeline[b])) pairs.emplace_back(a, b);
    }
  }
  return pairs;
}

LogResult<LongNanos> Log::total_recorded_time() const {
  const bool is_today = date == host_local_today();
  const Instant now = now_instant();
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
