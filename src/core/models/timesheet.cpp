/*
 * Defines the wire names of submission states and builds timesheets and their views. A Timesheet
 * bundles the signed content, its signatures and side-car metadata. submittable_timesheet copies
 * out everything but the metadata, and unsigned_timesheet leaves out the signatures as well. The
 * metadata updaters return modified copies and leave the original untouched.
 */
#include "core/models/timesheet.hpp"

#include <array>
#include <utility>

#include "core/base/time_parse.hpp"

namespace drev {

const std::string kTimesheetVersion =
    "Quorvel-generated timesheet v1.0 please see https://drev.example.org for details";

namespace {

// Indexed by the enum's value, so the order must match SubmissionStatus: success, failed, partial.
constexpr std::array<std::string_view, 3> kStatusNames{"success", "failed", "partial"};

}  // namespace

std::string_view submission_status_name(SubmissionStatus status) {
  return kStatusNames[static_cast<std::size_t>(status)];
}

std::optional<SubmissionStatus> submission_status_of(std::string_view name) {
  for (std::size_t i = 0; i < kStatusNames.size(); ++i) {
    // Matching is exact and case-sensitive; an unknown name gives nothing.
    if (kStatusNames[i] == name) return static_cast<SubmissionStatus>(i);
  }
  return std::nullopt;
}

Result<TimesheetMeta> TimesheetMeta::from_dict(const TextMap& fields) {
  const auto text = [&](std::string_view key) -> OptionalText {
    const auto found = fields.find(std::string(key));
    return found == fields.end() ? OptionalText{} : OptionalText{found->second};
  };
  auto audience_id = text("audience_id");
  if (!audience_id) return fail("Missing 'audience_id' field");
  TimesheetMeta meta{.audience_id = std::move(*audience_id)};
  if (const auto submitted_at = text("submitted_at")) {
    // A time that does not parse is dropped silently rather than failing.
    if (auto parsed = parse_rfc3339(*submitted_at)) meta.submitted_at = *parsed;
  }
  meta.log_hash = text("log_hash");
  meta.submission_error = text("submission_error");
  if (const auto status = text("submission_status")) {
    // An unknown status name leaves the status empty.
    meta.submission_status = submission_status_of(*status);
  }
  return meta;
}

Timesheet Timesheet::make(TextMap actor, Date date, ZonedDateTime compiled, Zone timezone,
                          std::vector<Session> timeline, SignatureMap signatures,
                          TimesheetMeta meta) {
  // The version is always the fixed banner, never a value from the caller.
  return Timesheet{std::move(actor), kTimesheetVersion, date,
                   compiled,         timezone,          std::move(timeline),
                   std::move(signatures), std::move(meta)};
}

SubmittableTimesheet Timesheet::submittable_timesheet() const {
  return {actor, version, date, compiled, timezone, timeline, signatures};
}

UnsignedTimesheet Timesheet::unsigned_timesheet() const {
  return {actor, version, date, compiled, timezone, timeline};
}

Timesheet Timesheet::update_meta(std::string audience_id,
                                 std::optional<ZonedDateTime> submitted_at) const {
  Timesheet copy = *this;
  copy.meta.audience_id = std::move(audience_id);
  // Passing no time clears any earlier submission time; status and error are kept.
  copy.meta.submitted_at = submitted_at;
  return copy;
}

Timesheet Timesheet::with_submission_result(SubmissionStatus status, OptionalText error,
                                            ZonedDateTime submitted_at) const {
  Timesheet copy = *this;
  copy.meta.submission_status = status;
  // Passing no error clears an earlier one.
  copy.meta.submission_error = std::move(error);
  copy.meta.submitted_at = submitted_at;
  return copy;
}

}  // namespace drev
