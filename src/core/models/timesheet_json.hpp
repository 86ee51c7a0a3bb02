#pragma once

#include <string>
#include <string_view>

#include "core/base/json.hpp"
#include "core/models/timesheet.hpp"

namespace drev {

// JSON objects of the records, members in field order; empty "actor" and
// "signatures" maps are left out.
Json unsigned_timesheet_to_json(const UnsignedTimesheet& timesheet);
Json submittable_timesheet_to_json(const SubmittableTimesheet& timesheet);

// A timesheet document; `meta` is the default one. Date-times come back in "UTC".
Result<Timesheet> timesheet_from_json(const Json& document);
// Reads the text of a timesheet file, raw control characters in strings included.
Result<Timesheet> read_timesheet(std::string_view text);

// The side-car document, written compact.
Result<std::string> write_timesheet_meta(const TimesheetMeta& meta);
Result<TimesheetMeta> timesheet_meta_from_json(const Json& document);
Result<TimesheetMeta> read_timesheet_meta(std::string_view text);

}  // namespace drev
