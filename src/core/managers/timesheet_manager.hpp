#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/managers/plugin_host.hpp"
#include "core/models/log.hpp"
#include "core/models/timesheet.hpp"
#include "core/runtime/task.hpp"
#include "core/storage/storage.hpp"
#include "core/workspace/workspace_ref.hpp"

namespace drev {

// The stored timesheets: <timesheet_dir>/<audience id>/<date>.json, each with
// its side car <date>.json.meta. Keeps no state: every call reads the files
// afresh. Reaches the logs, the identities and the plugins through its
// workspace.
class TimesheetManager {
 public:
  TimesheetManager(std::shared_ptr<Storage> storage, WorkspaceRef workspace)
      : storage_(std::move(storage)), workspace_(std::move(workspace)) {}

  // The workspace for one operation, or "Workspace no longer available".
  Result<std::shared_ptr<const Workspace>> workspace() const { return workspace_.lock(); }

  // The timesheet file first and the side car last, each replaced whole, so
  // a side car never describes a timesheet that is not on disk.
  Task<void> write_timesheet(Timesheet timesheet) const;
  Task<std::optional<Timesheet>> get_timesheet(std::string audience_id, Date date) const;
  // Every audience's timesheets (of `date` only, when given), by date.
  // Skipped files are named on standard error.
  Task<std::vector<Timesheet>> list_timesheets(std::optional<Date> date) const;
  Task<void> delete_timesheet(std::string audience_id, Date date) const;

  // The plugin calls below need the workspace's plugin lock, held by the
  // caller for the whole operation (see LockedPluginHost).
  Task<PluginInstances> audiences() const;
  Task<std::shared_ptr<PluginInstance>> get_audience(std::string audience_id) const;
  // Records the outcome in the side car, a failure before it is reported.
  Task<void> submit(Timesheet timesheet) const;

  // The plugin's timesheet of `log`, carrying the hash of the day's stored
  // log file. Writes nothing.
  Task<Timesheet> compile(Log log, std::shared_ptr<PluginInstance> plugin) const;
  // A copy signed with each named identity that has a key; writes nothing.
  Task<Timesheet> sign_timesheet(Timesheet timesheet, std::vector<std::string> signing_ids) const;
  // The timesheets whose day's log changed since they were compiled.
  Task<std::vector<Timesheet>> find_stale_timesheets(std::optional<Date> date) const;
  Task<std::vector<Timesheet>> find_failed_submissions(std::optional<Date> date) const;

 private:
  Result<Path> audience_dir(const std::string& audience_id) const;
  // The timesheet of `date` in `dir`, the directory of `audience_id`.
  Task<std::optional<Timesheet>> read_timesheet_in(Path dir, std::string audience_id,
                                                   Date date) const;
  Task<std::vector<Timesheet>> list_audience(Path dir, std::string audience_id,
                                             std::string pattern) const;

  std::shared_ptr<Storage> storage_;
  WorkspaceRef workspace_;
};

}  // namespace drev
