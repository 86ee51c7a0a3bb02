// The timesheet operations that reach through the workspace: audience
// plugins, identities and the day's stored log.

#include "core/base/text.hpp"
#include "core/base/warning_line.hpp"
#include "core/managers/timesheet_manager.hpp"
#include "core/workspace/workspace.hpp"

namespace drev {

namespace {

// The workspace of one operation and its plugin host, or why there is none.
struct PluginContext {
  std::shared_ptr<const Workspace> workspace;
  std::shared_ptr<PluginHost> host;
};

// Fails with the reference's own error when the workspace is gone, and with its own message when
// the workspace has no plugins or their host is null. The returned context holds the workspace for
// the whole operation.
Result<PluginContext> plugin_context(const WorkspaceRef& reference) {
  auto workspace = DREV_TRY(reference.lock());
  std::shared_ptr<PluginHost> host = workspace->plugins() ? workspace->plugins()->host : nullptr;
  if (!host) return fail("The workspace has no plugin manager");
  return PluginContext{std::move(workspace), std::move(host)};
}

}  // namespace

Task<PluginInstances> TimesheetManager::audiences() const {
  auto context = plugin_context(workspace_);
  if (!context) co_return fail(std::move(context).error());
  // Every plan remote instance is returned, without filtering by kind.
  co_return co_await context->host->plan_remotes();
}

Task<std::shared_ptr<PluginInstance>> TimesheetManager::get_audience(
    std::string audience_id) const {
  auto context = plugin_context(workspace_);
  if (!context) co_return fail(std::move(context).error());
  co_return co_await context->host->get_audience_by_id(std::move(audience_id));
}

Task<void> TimesheetManager::submit(Timesheet timesheet) const {
  auto context = plugin_context(workspace_);
  if (!context) co_return fail(std::move(context).error());
  // The time is taken once before the plugin call, in UTC, and recorded in the side car whether
  // the submission succeeds or fails.
  const ZonedDateTime now{context->workspace->now().instant, Zone::utc()};
  auto audience = co_await context->host->get_audience_by_id(timesheet.meta.audience_id);
  if (!audience) co_return fail(std::move(audience).error());
  // A null instance from the host means no audience has that id.
  if (!*audience) co_return fail(cat("No audience found for ", timesheet.meta.audience_id));
  auto submitted = (*audience)->submit_timesheet(timesheet);
  if (submitted) {
    // On success the result is that of the write, so a failed write is reported even though the
    // plugin accepted the timesheet.
    co_return co_await write_timesheet(
        timesheet.with_submission_result(SubmissionStatus::success, std::nullopt, now));
  }
  const std::string why = submitted.error().message();
  // The failure is on disk before it is reported.
  auto recorded = co_await write_timesheet(
      timesheet.with_submission_result(SubmissionStatus::failed, why, now));
  // If recording the failure fails, that error is returned in place of the submission error.
  if (!recorded) co_return fail(std::move(recorded).error());
  co_return failed_with(submitted, cat("Failed to submit timesheet: ", why));
}

Task<Timesheet> TimesheetManager::compile(Log log, std::shared_ptr<PluginInstance> plugin) const {
  auto workspace = workspace_.lock();
  if (!workspace) co_return fail(std::move(workspace).error());
  // The hash is of the file as stored, which is what staleness compares.
  auto text = co_await (*workspace)->logs()->read_log_raw(log.date);
  if (!text) co_return fail(std::move(text).error());
  auto timesheet = plugin->compile_time_sheet(log);
  if (!timesheet) co_return fail(std::move(timesheet).error());
  // find_stale_timesheets hashes the raw log text with the same calculate_hash, so a later edit to
  // the log file shows up as a different hash.
  timesheet->meta.log_hash = calculate_hash(*text);
  co_return std::move(*timesheet);
}

Task<Timesheet> TimesheetManager::sign_timesheet(Timesheet timesheet,
                                                 std::vector<std::string> signing_ids) const {
  auto workspace = workspace_.lock();
  if (!workspace) co_return fail(std::move(workspace).error());
  bool signed_any = false;
  // Each sign call receives the result of the previous one. A failed identity lookup fails the
  // call, while an identity without a key is warned about and skipped.
  for (const std::string& id : signing_ids) {
    auto key = co_await (*workspace)->identities()->get_identity(id);
    if (!key) co_return failed_with(key, cat("Failed to get identity '", id, "'"));
    if (!*key) {
      write_warning_line(cat("Warning: No identity key found for '", id, "'"));
      continue;
    }
    auto signed_copy = timesheet.sign(id, (*key)->seed);
    if (!signed_copy) {
      co_return failed_with(signed_copy, cat("Failed to sign with identity '", id, "'"));
    }
    timesheet = std::move(*signed_copy);
    signed_any = true;
  }
  // An empty list of ids returns the timesheet unsigned; a non-empty list where no id had a key
  // fails.
  if (!signed_any && !signing_ids.empty()) {
    co_return fail(cat("No valid signing keys found for any of the ", signing_ids.size(),
                       " signing IDs"));
  }
  co_return timesheet;
}

Task<std::vector<Timesheet>> TimesheetManager::find_stale_timesheets(
    std::optional<Date> date) const {
  auto workspace = workspace_.lock();
  if (!workspace) co_return fail(std::move(workspace).error());
  auto timesheets = co_await list_timesheets(date);
  if (!timesheets) co_return fail(std::move(timesheets).error());
  std::vector<Timesheet> stale;
  for (Timesheet& timesheet : *timesheets) {
    // Without a recorded hash a timesheet is never reported stale.
    if (!timesheet.meta.log_hash) continue;
    // A log that cannot be read is not evidence of a change.
    auto text = co_await (*workspace)->logs()->read_log_raw(timesheet.date);
    if (!text) continue;
    // Stale means the current hash of the day's log differs from the one recorded at compile time.
    if (calculate_hash(*text) != *timesheet.meta.log_hash) stale.push_back(std::move(timesheet));
  }
  co_return stale;
}

}  // namespace drev
