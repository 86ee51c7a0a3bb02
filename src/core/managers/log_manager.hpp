#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/models/log.hpp"
#include "core/runtime/task.hpp"
#include "core/storage/storage.hpp"
#include "core/workspace/workspace_ref.hpp"

namespace drev {

// What a new session is given besides its start.
struct NewSession {
  OptionalText title{};
  OptionalText role{};
  OptionalText impact{};
  OptionalText mode{};
  OptionalText subject{};
  std::vector<std::string> trackers{};
  OptionalText note{};
};

// The last minute of a day and the first instant of the next, in the
// ledger's zone: where a session running over midnight is split.
struct Midnight {
  ZonedDateTime day_ends;
  ZonedDateTime next_day_starts;
};

// How often each value of a session field occurs, and on which days.
struct FieldUsage {
  std::map<std::string, std::size_t> counts;
  std::map<std::string, std::set<Date>> dates;
};

// The daily log files of the ledger. Keeps no cache: every call reads the
// files afresh. Reaches the clock and the plans through its workspace.
class LogManager {
 public:
  LogManager(std::shared_ptr<Storage> storage, Zone timezone, WorkspaceRef workspace)
      : storage_(std::move(storage)), timezone_(timezone), workspace_(std::move(workspace)) {}

  Zone timezone() const { return timezone_; }

  // The day's log; an empty one when there is no file. The first read of
  // today's log carries open sessions over from yesterday's.
  Task<Log> get_log(Date date) const;
  // The logs of `dates`, read side by side; the result and the first error
  // (that of the earliest failing date) are those of reading them in order.
  // Takes no ledger lock, so a caller that holds it may use it.
  Task<std::vector<Log>> get_logs(std::vector<Date> dates) const;
  Task<void> write_log(Log log, TrackerNames names) const;
  Task<std::string> read_log_raw(Date date) const;
  Task<void> write_log_raw(Date date, std::string text) const;
  bool log_exists(Date date) const;
  Path log_file_path(Date date) const;
  Task<void> delete_log(Date date) const;
  // The dates of all log files, ascending.
  Task<std::vector<Date>> list_logs() const;

  // Adds an open session to the log of the start's date in the ledger's zone.
  Task<void> start_session(NewSession session, ZonedDateTime start) const;
  // Ends the open session of today whose id starts with `id_prefix`.
  Task<void> stop_session(std::string id_prefix) const;
  Task<void> stop_all_active_sessions() const;

  Task<FieldUsage> get_field_usage_stats(std::string field) const;
  // (logs written, sessions changed).
  Task<std::pair<std::size_t, std::size_t>> replace_field_in_all_logs(std::string field,
                                                                      std::string old_value,
                                                                      std::string new_value,
                                                                      TrackerNames names) const;

 private:
  // The log of `date` as stored, or nothing when there is no file.
  Task<std::optional<Log>> read_stored_log(Date date, bool with_context) const;
  // read_stored_log of each date, side by side, in the order of `dates`.
  asio::awaitable<std::vector<Result<std::optional<Log>>>> read_stored_logs(
      std::vector<Date> dates) const;
  Task<Log> read_or_continue(Date date) const;
  Task<Log> materialize_continuation(Log yesterday, Date today) const;
  Result<Midnight> midnight_after(Date day) const;
  // A session like `s`, open from the start of the next day.
  static Session continued(const Session& s, const Midnight& midnight);
  // Writes both logs of a split at midnight, today's first.
  Task<void> write_split(Log earlier, const TrackerNames& earlier_names, Log today,
                         const TrackerNames& today_names) const;
  Task<void> write_text(Date date, std::string text) const;
  // Today's log changed by `change` and written back, under the ledger lock.
  template <class Change>
  Task<void> change_todays_log(Change change) const;

  std::shared_ptr<Storage> storage_;
  Zone timezone_;
  WorkspaceRef workspace_;
};

}  // namespace drev
