#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.hpp"
#include "core/base/time.hpp"
#include "core/models/session.hpp"

namespace drev {

// The banner every timesheet carries; callers cannot choose another.
extern const std::string kTimesheetVersion;

enum class SubmissionStatus { success, failed, partial };

std::string_view submission_status_name(SubmissionStatus status);
// The status of an exact wire name ("success", "failed", "partial").
std::optional<SubmissionStatus> submission_status_of(std::string_view name);

using TextMap = std::map<std::string, std::string>;
// Identity id -> { key identifier -> signature text }.
using SignatureMap = std::map<std::string, TextMap>;

// Side-car data of a stored timesheet; never part of its signed or stored bytes.
struct TimesheetMeta {
  std::string audience_id{};
  std::optional<ZonedDateTime> submitted_at{};
  OptionalText log_hash{};
  std::optional<SubmissionStatus> submission_status{};
  OptionalText submission_error{};

  // From a map of texts: only a missing "audience_id" fails; malformed
  // optional entries are left out.
  static Result<TimesheetMeta> from_dict(const TextMap& fields);

  friend bool operator==(const TimesheetMeta&, const TimesheetMeta&) = default;
};

// The part that signatures cover.
struct UnsignedTimesheet {
  TextMap actor;
  std::string version;
  Date date;
  ZonedDateTime compiled;
  Zone timezone;
  std::vector<Session> timeline;

  // The compact JSON that is signed (members in field order, ordinary escapes).
  Result<std::string> signed_bytes() const;
};

// The timesheet as stored: everything but the side-car data.
struct SubmittableTimesheet {
  TextMap actor;
  std::string version;
  Date date;
  ZonedDateTime compiled;
  Zone timezone;
  std::vector<Session> timeline;
  SignatureMap signatures;

  // The canonical bytes, also the exact content of the timesheet file.
  Result<std::string> canonical_form() const;

  friend bool operator==(const SubmittableTimesheet&, const SubmittableTimesheet&) = default;
};

struct Timesheet {
  TextMap actor;
  std::string version;
  Date date;
  ZonedDateTime compiled;
  Zone timezone;
  std::vector<Session> timeline;
  SignatureMap signatures;
  TimesheetMeta meta;

  static Timesheet make(TextMap actor, Date date, ZonedDateTime compiled, Zone timezone,
                        std::vector<Session> timeline, SignatureMap signatures,
                        TimesheetMeta meta);

  SubmittableTimesheet submittable_timesheet() const;
  UnsignedTimesheet unsigned_timesheet() const;

  // A copy whose signatures hold, for `id`, only the entry made with the
  // Ed25519 key derived from the 32-byte seed `signing_key`.
  Result<Timesheet> sign(std::string_view id, std::string_view signing_key) const;

  Timesheet update_meta(std::string audience_id,
                        std::optional<ZonedDateTime> submitted_at) const;
  Timesheet with_submission_result(SubmissionStatus status, OptionalText error,
                                   ZonedDateTime submitted_at) const;

  friend bool operator==(const Timesheet&, const Timesheet&) = default;
};

}  // namespace drev
