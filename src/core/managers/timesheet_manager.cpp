// Storing, reading, listing and deleting timesheets with their side cars.

#include "core/managers/timesheet_manager.hpp"

#include <algorithm>

#include "core/base/text.hpp"
#include "core/base/time_parse.hpp"
#include "core/base/utf8.hpp"
#include "core/base/warning_line.hpp"
#include "core/models/timesheet_json.hpp"
#include "core/storage/file_name_part.hpp"

namespace drev {

namespace {

Path timesheet_file(const Path& dir, Date date) { return dir / cat(format_date(date), ".json"); }

Path side_car_of(const Path& file) { return Path(cat(file.native(), ".meta")); }

std::string for_audience_on(std::string_view action, const std::string& audience_id,
                            Date date) {
  return cat(action, " for ", audience_id, " on ", format_date(date));
}

std::string audience_on(const std::string& audience_id, Date date) {
  return cat("audience '", audience_id, "' on ", format_date(date));
}

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace

// The audience id becomes a directory name: it must stay inside the
// timesheet directory. The empty id is the timesheet directory itself.
Result<Path> TimesheetManager::audience_dir(const std::string& audience_id) const {
  // The check runs before the join, so a rejected id never turns into a path.
  DREV_CHECK(check_file_name_part("audience id", audience_id, EmptyName::Allowed));
  return storage_->timesheet_dir() / audience_id;
}

Task<void> TimesheetManager::write_timesheet(Timesheet timesheet) const {
  const std::string& audience_id = timesheet.meta.audience_id;
  auto dir = audience_dir(audience_id);
  if (!dir) co_return fail(std::move(dir).error());
  auto created = co_await storage_->create_dir_all(*dir);
  if (!created) co_return failed_with(created, "Failed to create audience timesheet directory");
  // The file holds the canonical form of submittable_timesheet(), while the metadata goes only to
  // the side car written afterwards.
  auto canonical = timesheet.submittable_timesheet().canonical_form();
  if (!canonical) co_return failed_with(canonical, "Failed to create canonical form");
  const Path file = timesheet_file(*dir, timesheet.date);
  auto wrote = co_await storage_->write_bytes(file, bytes_of(*canonical));
  if (!wrote) {
    co_return failed_with(
        wrote, for_audience_on("Failed to write timesheet", audience_id, timesheet.date));
  }
  auto meta = write_timesheet_meta(timesheet.meta);
  if (!meta) co_return failed_with(meta, "Failed to serialize timesheet metadata");
  auto wrote_meta = co_await storage_->write_bytes(side_car_of(file), bytes_of(*meta));
  if (!wrote_meta) co_return failed_with(wrote_meta, "Failed to write timesheet metadata");
  co_return Result<void>{};
}

Task<std::optional<Timesheet>> TimesheetManager::get_timesheet(std::string audience_id,
                                                               Date date) const {
  auto dir = audience_dir(audience_id);
  if (!dir) co_return fail(std::move(dir).error());
  co_return co_await read_timesheet_in(std::move(*dir), std::move(audience_id), date);
}

Task<std::optional<Timesheet>> TimesheetManager::read_timesheet_in(Path dir,
                                                                   std::string audience_id,
                                                                   Date date) const {
  const Path file = timesheet_file(dir, date);
  // A missing timesheet is an empty result, not an error; read and parse failures are errors
  // naming the audience and date.
  if (!storage_->exists(file)) co_return std::optional<Timesheet>{};
  auto text = co_await storage_->read_string(file);
  if (!text) {
    co_return failed_with(text, for_audience_on("Failed to read timesheet", audience_id, date));
  }
  auto timesheet = read_timesheet(*text);
  if (!timesheet) {
    co_return failed_with(timesheet,
                          for_audience_on("Failed to parse timesheet", audience_id, date));
  }
  const Path side_car = side_car_of(file);
  // Without a side car, the timesheet gets default metadata carrying only the audience id of its
  // directory, so it still lists under that audience.
  if (!storage_->exists(side_car)) {
    timesheet->meta = TimesheetMeta{.audience_id = std::move(audience_id)};
    co_return std::optional<Timesheet>{std::move(*timesheet)};
  }
  auto meta_text = co_await storage_->read_string(side_car);
  if (!meta_text) co_return failed_with(meta_text, "Failed to read timesheet metadata");
  auto meta = read_timesheet_meta(*meta_text);
  if (!meta) co_return failed_with(meta, "Failed to parse timesheet metadata");
  timesheet->meta = std::move(*meta);
  co_return std::optional<Timesheet>{std::move(*timesheet)};
}

Task<std::vector<Timesheet>> TimesheetManager::list_audience(Path dir, std::string audience_id,
                                                             std::string pattern) const {
  auto files = co_await storage_->list_files(dir, std::move(pattern));
  if (!files) co_return failed_with(files, "Failed to list timesheet files");
  std::vector<Timesheet> found;
  for (const Path& file : *files) {
    // For "D.json" the stem is "D"; an empty or non-UTF-8 stem fails the whole listing instead of
    // being skipped.
    const std::string stem = file.stem().native();
    if (stem.empty() || !is_valid_utf8(stem)) co_return fail("Invalid filename");
    if (stem.ends_with(".meta")) continue;
    // A stem that does not parse as a year-month-day date is warned about and skipped, so stray
    // files do not stop the listing.
    auto date = parse_date(stem, "%Y-%m-%d");
    if (!date) {
      write_warning_line(cat("[WARN] Skipping file with invalid date format '", stem,
               "': ", date.error().message()));
      continue;
    }
    auto timesheet = co_await read_timesheet_in(dir, audience_id, *date);
    // A load failure is both written as a warning and returned, ending the listing.
    if (!timesheet) {
      write_warning_line(cat("[ERROR] Failed to load timesheet ", audience_id, "/", stem, ": ",
               timesheet.error().message()));
      co_return fail(std::move(timesheet).error());
    }
    // Empty means the file was not found when read although it was listed; it is skipped with a
    // warning.
    if (!*timesheet) {
      write_warning_line(
          cat("[WARN] Timesheet file exists but couldn't be loaded: ", audience_id, "/", stem));
      continue;
    }
    found.push_back(std::move(**timesheet));
  }
  co_return found;
}

Task<std::vector<Timesheet>> TimesheetManager::list_timesheets(std::optional<Date> date) const {
  // Every entry of the timesheet directory is taken as an audience directory and listed in turn.
  auto entries = co_await storage_->list_files(storage_->timesheet_dir(), "*");
  if (!entries) co_return failed_with(entries, "Failed to list audience directories");
  // With a date, each audience directory is listed for that single file name; without one, for
  // every ".json" file.
  const std::string pattern = date ? cat(format_date(*date), ".json") : "*.json";
  std::vector<Timesheet> timesheets;
  for (Path& entry : *entries) {
    std::string audience_id = entry.filename().native();
    if (audience_id.empty() || !is_valid_utf8(audience_id)) {
      write_warning_line(cat("[WARN] Skipping directory with invalid name: ", entry.native()));
      continue;
    }
    auto listed = co_await list_audience(std::move(entry), std::move(audience_id), pattern);
    if (!listed) co_return fail(std::move(listed).error());
    std::move(listed->begin(), listed->end(), std::back_inserter(timesheets));
  }
  // The stable sort keeps same-date timesheets in the order their audience directories were
  // listed.
  std::stable_sort(timesheets.begin(), timesheets.end(),
                   [](const Timesheet& a, const Timesheet& b) { return a.date < b.date; });
  co_return timesheets;
}

Task<void> TimesheetManager::delete_timesheet(std::string audience_id, Date date) const {
  auto dir = audience_dir(audience_id);
  if (!dir) co_return fail(std::move(dir).error());
  const Path file = timesheet_file(*dir, date);
  // Unlike get_timesheet, a missing timesheet is an error here.
  if (!storage_->exists(file)) {
    co_return fail(cat("Timesheet for ", audience_on(audience_id, date), " does not exist"));
  }
  auto deleted = co_await storage_->delete_file(file);
  if (!deleted) {
    co_return failed_with(deleted,
                          cat("Failed to delete timesheet for ", audience_on(audience_id, date)));
  }
  const Path side_car = side_car_of(file);
  // A missing side car is fine; if deleting it fails, the timesheet file is already gone.
  if (!storage_->exists(side_car)) co_return Result<void>{};
  auto deleted_meta = co_await storage_->delete_file(side_car);
  if (!deleted_meta) co_return failed_with(deleted_meta, "Failed to delete timesheet metadata");
  co_return Result<void>{};
}

Task<std::vector<Timesheet>> TimesheetManager::find_failed_submissions(
    std::optional<Date> date) const {
  auto timesheets = co_await list_timesheets(date);
  if (!timesheets) co_return fail(std::move(timesheets).error());
  // Only timesheets whose metadata records a failed submission are kept; the list keeps its date
  // order.
  std::erase_if(*timesheets, [](const Timesheet& timesheet) {
    return timesheet.meta.submission_status != SubmissionStatus::failed;
  });
  co_return std::move(*timesheets);
}

}  // namespace drev
