// Reading and writing the daily log files, and carrying open sessions over
// midnight.

#include "core/managers/log_manager.hpp"

#include <algorithm>

#include "core/base/text.hpp"
#include "core/managers/log_day_file.hpp"
#include "core/base/time_parse.hpp"
#include "core/base/utf8.hpp"
#include "core/models/plan.hpp"
#include "core/runtime/run_blocking.hpp"
#include "core/workspace/workspace.hpp"

namespace drev {

namespace {

Date day_before(Date date) { return Date{date::sys_days{date} - date::days{1}}; }

// The first instant of `day` in `zone`: midnight, or where the day begins
// when a clock change skips midnight.
std::optional<Instant> start_of_day(Date day, Zone zone) {
  if (!in_instant_range(day)) return std::nullopt;
  const auto midnight = date::local_days{day};
  return zone.tz()->to_sys(LocalTime{midnight}, date::choose::earliest);
}

}  // namespace

Path LogManager::log_file_path(Date date) const { return storage_->log_file_path(date); }

bool LogManager::log_exists(Date date) const { return storage_->exists(log_file_path(date)); }


Task<std::optional<Log>> LogManager::read_stored_log(Date date, bool with_context) const {
  if (storage_->reads_in_place()) {
    // Read and parsed in one blocking job.
    auto job = [storage = storage_, date, with_context] {
      return read_day_in_place(*storage, date, with_context);
    };
    auto log = co_await run_blocking(std::move(job));
    if (!log) co_return fail(std::move(log).error());
    co_return std::move(*log);
  }
  const Path path = log_file_path(date);
  if (!storage_->exists(path)) co_return std::optional<Log>{};
  auto text = co_await storage_->read_string(path);
  if (!text) {
    if (!with_context) co_return fail(std::move(text).error());
    co_return fail(with_date(std::move(text).error(), "Failed to read log file for ", date));
  }
  // Parsed on the blocking pool, so that many days read side by side. A
  // named closure: GCC destroys a closure made inside a co_await twice.
  auto parse = [date, with_context, text = std::move(*text)] {
    return parse_day_file(date, text, with_context);
  };
  auto log = co_await run_blocking(std::move(parse));
  if (!log) co_return fail(std::move(log).error());
  if (!*log) co_return fail(std::move(*log).error());
  co_return std::optional<Log>{std::move(**log)};
}

Task<Log> LogManager::read_or_continue(Date date) const {
  auto stored = co_await read_stored_log(date, true);
  if (!stored) co_return fail(std::move(stored).error());
  if (*stored) co_return std::move(**stored);
  auto workspace = workspace_.lock();
  if (!workspace) co_return fail(std::move(workspace).error());
  const Date today = (*workspace)->today();
  const Log empty{.timeline = {}, .date = date, .timezone = timezone_};
  if (date != today) co_return empty;
  auto yesterday = co_await read_stored_log(day_before(today), false);
  if (!yesterday) co_return fail(std::move(yesterday).error());
  if (!*yesterday || (*yesterday)->is_closed()) co_return empty;
  co_return co_await materialize_continuation(std::move(**yesterday), today);
}

Task<Log> LogManager::get_log(Date date) const {
  // Only the first read of today's log may write (the continuation); it
  // holds the ledger lock so that two programs do not both continue.
  if (log_exists(date)) co_return co_await read_or_continue(date);
  auto lock = co_await storage_->lock_ledger();
  if (!lock) co_return fail(std::move(lock).error());
  co_return co_await read_or_continue(date);
}

Result<Midnight> LogManager::midnight_after(Date day) const {
  const auto end = resolve_unique_on(day, 23, 59, 0, timezone_);
  if (!end) return fail("Failed to create end of day timestamp");
  const Date next{date::sys_days{day} + date::days{1}};
  const auto start = start_of_day(next, timezone_);
  if (!start) return fail("Failed to create start of day timestamp");
  return Midnight{ZonedDateTime{*end, timezone_}, ZonedDateTime{*start, timezone_}};
}

Session LogManager::continued(const Session& s, const Midnight& midnight) {
  return Session::make(s.title, s.role, s.impact, s.mode, s.subject, s.trackers,
                       midnight.next_day_starts, std::nullopt, s.note);
}

Task<void> LogManager::write_split(Log earlier, const TrackerNames& earlier_names, Log today,
                                   const TrackerNames& today_names) const {
  // Both texts first, so a log that cannot be written stops everything.
  auto today_text = today.to_log_file(today_names);
  if (!today_text) co_return fail(std::move(today_text).error());
  auto earlier_text = earlier.to_log_file(earlier_names);
  if (!earlier_text) co_return fail(std::move(earlier_text).error());
  // Today's file first: should the second write fail, the session is still
  // open on the earlier log rather than closed there and lost.
  DREV_CO_CHECK(co_await write_text(today.date, std::move(*today_text)));
  co_return co_await write_text(earlier.date, std::move(*earlier_text));
}

Task<Log> LogManager::materialize_continuation(Log yesterday, Date today) const {
  auto workspace = workspace_.lock();
  if (!workspace) co_return fail(std::move(workspace).error());
  const PlanManager& plans = *(*workspace)->plans();
  auto yesterday_names = co_await plans.get_trackers(yesterday.date);
  if (!yesterday_names) co_return fail(std::move(yesterday_names).error());
  auto today_names = co_await plans.get_trackers(today);
  if (!today_names) co_return fail(std::move(today_names).error());
  const auto midnight = midnight_after(yesterday.date);
  if (!midnight) co_return fail(std::move(midnight).error());
  auto closed = yesterday.stop_all_active_sessions(midnight->day_ends);
  if (!closed) co_return fail(closed.error().display());
  Log carried{.timeline = {}, .date = today, .timezone = timezone_};
  for (const Session& s : yesterday.active_sessions()) {
    carried.timeline.push_back(continued(s, *midnight));
  }
  DREV_CO_CHECK(co_await write_split(std::move(*closed), *yesterday_names, carried, *today_names));
  co_return carried;
}

Task<void> LogManager::write_text(Date date, std::string text) const {
  auto written = co_await storage_->write_string(log_file_path(date), std::move(text));
  if (!written) {
    co_return fail(with_date(std::move(written).error(), "Failed to write log for ", date));
  }
  co_return Result<void>{};
}

Task<void> LogManager::write_log(Log log, TrackerNames names) const {
  auto text = log.to_log_file(names);
  if (!text) co_return fail(std::move(text).error());
  co_return co_await write_text(log.date, std::move(*text));
}

Task<std::string> LogManager::read_log_raw(Date date) const {
  auto text = co_await storage_->read_string(log_file_path(date));
  if (!text) {
    co_return fail(with_date(std::move(text).error(), "Failed to read log file for ", date));
  }
  co_return std::move(*text);
}

Task<void> LogManager::write_log_raw(Date date, std::string text) const {
  co_return co_await write_text(date, std::move(text));
}

Task<void> LogManager::delete_log(Date date) const {
  if (!log_exists(date)) co_return fail(cat("Log for ", format_date(date), " does not exist"));
  auto deleted = co_await storage_->delete_file(log_file_path(date));
  if (!deleted) {
    co_return fail(with_date(std::move(deleted).error(), "Failed to delete log for ", date));
  }
  co_return Result<void>{};
}

Task<std::vector<Date>> LogManager::list_logs() const {
  auto files = co_await storage_->list_files(storage_->log_dir(), "*.toml");
  if (!files) co_return fail(std::move(files.error()).context("Failed to list log files"));
  std::vector<Date> dates;
  for (const Path& file : *files) {
    // Only the names the manager writes: any other spelling of a date would
    // be read from, and written to, another file than itself.
    const std::string name = file.filename().string();
    if (!is_valid_utf8(name)) continue;
    auto date = parse_plan_date(file.stem().string());
    if (date && format_date(*date) + ".toml" == name) dates.push_back(*date);
  }
  std::ranges::sort(dates);
  dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
  co_return dates;
}

Task<std::vector<Log>> LogManager::get_logs(std::vector<Date> dates) const {
  std::vector<Result<std::optional<Log>>> stored = co_await read_stored_logs(dates);
  // Taken in date order, so the first error is the earliest date's, as when
  // the logs are read one by one.
  std::vector<Log> logs;
  logs.reserve(dates.size());
  for (size_t i = 0; i < dates.size(); ++i) {
    if (!stored[i]) co_return fail(std::move(stored[i]).error());
    if (*stored[i]) {
      logs.push_back(std::move(**stored[i]));
      continue;
    }
    // No file after all (removed meanwhile). Read without taking the ledger
    // lock, which a caller may already hold.
    auto log = co_await read_or_continue(dates[i]);
    if (!log) co_return fail(std::move(log).error());
    logs.push_back(std::move(*log));
  }
  co_return logs;
}

}  // namespace drev
