// The session operations of the log manager and its passes over all logs.

#include <algorithm>
#include <set>

#include "core/base/text.hpp"
#include "core/managers/log_manager.hpp"
#include "core/workspace/workspace.hpp"

namespace drev {

namespace {

// The local wall-clock time of `value` as HH:MM:SS, which is the time since the start of its local
// day, floored to whole seconds; a local time of 09:05:07.8 gives "09:05:07".
std::string clock_time(const ZonedDateTime& value) {
  const LocalTime local = value.local();
  const date::hh_mm_ss<std::chrono::seconds> time{
      std::chrono::floor<std::chrono::seconds>(local - std::chrono::floor<date::days>(local))};
  return cat(zero_padded(time.hours().count(), 2), ":", zero_padded(time.minutes().count(), 2),
             ":", zero_padded(time.seconds().count(), 2));
}

// The ids of `trackers` that the day's plans do not know, each once.
std::vector<std::string> unknown_trackers(const std::vector<std::string>& trackers,
                                          const TrackerNames& known) {
  // `reported` holds views into `trackers`, and `trackers` outlives it. insert(...).second is
  // false for a repeat, so ["a:x","b:y","a:x"] with neither id known gives ["a:x","b:y"], in the
  // order first seen.
  std::vector<std::string> unknown;
  std::set<std::string_view> reported;
  for (const std::string& id : trackers) {
    if (!known.contains(id) && reported.insert(id).second) unknown.push_back(id);
  }
  return unknown;
}

// {"a","b"} joined with ", " gives "a, b", and an empty vector gives "".
std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : std::string(separator)) + item;
  return text;
}

// The session field a statistic or a rename reads.
Result<OptionalText Session::*> text_field(std::string_view field) {
  // Only these four text fields are accepted. "tracker", "title" and "note" all fail here, so a
  // rename can never change trackers.
  if (field == "role") return &Session::role;
  if (field == "impact") return &Session::impact;
  if (field == "mode") return &Session::mode;
  if (field == "subject") return &Session::subject;
  return fail(cat("Unsupported field: ", field));
}

// The values of `field` in one session: the text, or each tracker id.
Result<std::vector<std::string>> values_of(const Session& session, std::string_view field) {
  // Trackers are a list, so each id is a value of its own. An unset text field gives no values and
  // adds nothing to a statistic.
  if (field == "tracker") return session.trackers;
  const OptionalText& value = session.*DREV_TRY(text_field(field));
  if (!value) return std::vector<std::string>{};
  return std::vector<std::string>{*value};
}

}  // namespace

// The trackers are checked against the plans of the session's own date, which are fetched before
// the ledger lock is taken.
Task<void> LogManager::start_session(NewSession fields, ZonedDateTime start) const {
  auto workspace = workspace_.lock();
  if (!workspace) co_return fail(std::move(workspace).error());
  // Filed under its date in the ledger's zone, the zone of the log's clock times.
  const Date date = ZonedDateTime{start.instant, timezone_}.local_date();
  const ZonedDateTime now = (*workspace)->now();
  const Date today = now.local_date();
  const PlanManager& plans = *(*workspace)->plans();
  auto names = co_await plans.get_trackers(date);
  if (!names) co_return fail(std::move(names).error());
  // Kept for the rest of the call, so the reads, the possible continuation and the writes below
  // happen under one lock.
  auto lock = co_await storage_->lock_ledger();
  if (!lock) co_return fail(std::move(lock).error());
  // A session begun yesterday runs into today: it is split at midnight at
  // once, as the first read of today would have done, so that it can be
  // stopped today. Today's log is read first, since reading it may carry
  // over yesterday's other open sessions.
  const bool runs_into_today = date == Date{date::sys_days{today} - date::days{1}};
  std::optional<Log> todays_log;
  if (runs_into_today) {
    auto read = co_await read_or_continue(today);
    if (!read) co_return fail(std::move(read).error());
    todays_log = std::move(*read);
  }
  auto log = co_await read_or_continue(date);
  if (!log) co_return fail(std::move(log).error());
  // The reads above may already have written a continued log for today; this check stops only the
  // new session. The comparison is of instants, so the zones do not matter.
  if (start.instant > now.instant) {
    co_return fail(cat("Cannot start session in the future: ", clock_time(start),
                       " is after current time ", clock_time(now)));
  }
  // All unknown ids go into one message, e.g. "Tracker a:x, b:y not found in today's plan".
  const std::vector<std::string> unknown = unknown_trackers(fields.trackers, *names);
  if (!unknown.empty()) {
    co_return fail(cat("Tracker ", joined(unknown, ", "), " not found in today's plan"));
  }
  Session session = Session::make(std::move(fields.title), std::move(fields.role),
                                  std::move(fields.impact), std::move(fields.mode),
                                  std::move(fields.subject), std::move(fields.trackers), start,
                                  std::nullopt, std::move(fields.note));
  // A session on any day but yesterday simply joins that day's log.
  if (!runs_into_today) {
    co_return co_await write_log(log->start_session(std::move(session)), std::move(*names));
  }
  // The copy in today's log opens at next_day_starts. The original closes at the later of day_ends
  // (23:59:00 of its day) and its own start, so a start at 23:59:30 ends at 23:59:30 rather than
  // before it begins.
  const auto midnight = midnight_after(date);
  if (!midnight) co_return fail(std::move(midnight).error());
  // Each log is written with the tracker names of its own date.
  auto today_names = co_await plans.get_trackers(today);
  if (!today_names) co_return fail(std::move(today_names).error());
  todays_log->timeline.push_back(continued(session, *midnight));
  session.end = std::max(midnight->day_ends, start, [](const auto& a, const auto& b) {
    return a.instant < b.instant;
  });
  co_return co_await write_split(log->start_session(std::move(session)), *names,
                                 std::move(*todays_log), *today_names);
}

// The clock and the plans are read before the lock, and the log is read under it, so the
// continuation and the change count as one step. `change` receives the log and the time read here,
// and its LogResult error is turned into text.
template <class Change>
Task<void> LogManager::change_todays_log(Change change) const {
  auto workspace = workspace_.lock();
  if (!workspace) co_return fail(std::move(workspace).error());
  const Date today = (*workspace)->today();
  const ZonedDateTime now = (*workspace)->now();
  auto names = co_await (*workspace)->plans()->get_trackers(today);
  if (!names) co_return fail(std::move(names).error());
  auto lock = co_await storage_->lock_ledger();
  if (!lock) co_return fail(std::move(lock).error());
  auto log = co_await read_or_continue(today);
  if (!log) co_return fail(std::move(log).error());
  LogResult<Log> changed = change(*log, now);
  if (!changed) co_return fail(changed.error().display());
  co_return co_await write_log(std::move(*changed), std::move(*names));
}

Task<void> LogManager::stop_session(std::string id_prefix) const {
  // `id_prefix` is captured by reference; the lambda runs while this frame, which owns
  // `id_prefix`, is suspended awaiting it.
  co_return co_await change_todays_log([&id_prefix](const Log& log, const ZonedDateTime& now) {
    return log.stop_session(id_prefix, now);
  });
}

Task<void> LogManager::stop_all_active_sessions() const {
  co_return co_await change_todays_log([](const Log& log, const ZonedDateTime& now) {
    return log.stop_all_active_sessions(now);
  });
}

// An unsupported field fails at the first session met; with no sessions at all, the result is
// empty usage. A value used twice on one day counts 2 but lists that day once.
Task<FieldUsage> LogManager::get_field_usage_stats(std::string field) const {
  auto dates = co_await list_logs();
  if (!dates) co_return fail(std::move(dates).error());
  auto logs = co_await get_logs(std::move(*dates));
  if (!logs) co_return fail(std::move(logs).error());
  FieldUsage usage;
  for (const Log& log : *logs) {
    for (const Session& session : log.timeline) {
      auto values = values_of(session, field);
      if (!values) co_return fail(std::move(values).error());
      for (const std::string& value : *values) {
        ++usage.counts[value];
        usage.dates[value].insert(log.date);
      }
    }
  }
  co_return usage;
}

Task<std::pair<std::size_t, std::size_t>> LogManager::replace_field_in_all_logs(
    std::string field, std::string old_value, std::string new_value, TrackerNames names) const {
  // The lock comes before the listing, and get_logs takes no lock of its own, so listing, reading
  // and rewriting form one step. `names` is used for every rewritten log, whatever its date.
  auto lock = co_await storage_->lock_ledger();
  if (!lock) co_return fail(std::move(lock).error());
  auto dates = co_await list_logs();
  if (!dates) co_return fail(std::move(dates).error());
  auto logs = co_await get_logs(std::move(*dates));
  if (!logs) co_return fail(std::move(logs).error());
  std::size_t logs_written = 0;
  std::size_t sessions_changed = 0;
  for (Log& log : *logs) {
    std::size_t changed_here = 0;
    for (Session& session : log.timeline) {
      // The field is resolved per session, so a bad field fails only once some log holds a
      // session.
      auto member = text_field(field);
      if (!member) co_return fail(std::move(member).error());
      OptionalText& value = session.**member;
      if (value && *value == old_value) {
        value = new_value;
        ++changed_here;
      }
    }
    // Only logs that changed are rewritten. A failed write ends the pass, and logs already written
    // stay changed.
    if (changed_here == 0) continue;
    DREV_CO_CHECK(co_await write_log(std::move(log), names));
    ++logs_written;
    sessions_changed += changed_here;
  }
  co_return std::pair{logs_written, sessions_changed};
}

}  // namespace drev
