#pragma once

#include "core/models/timesheet.hpp"
#include "python/classes.hpp"

namespace drev::py {

Ref wrap_timesheet_meta(TimesheetMeta meta);
Ref wrap_timesheet(Timesheet timesheet);
Ref wrap_submittable_timesheet(SubmittableTimesheet timesheet);

// The record of a Timesheet object (the caller has checked the type).
const Timesheet& timesheet_of(PyObject* object);

// A TimesheetMeta from a dict of str to str (the caller has checked that it is
// a dict); ValueError for a value that is not a str or a missing audience id.
TimesheetMeta timesheet_meta_from_dict(PyObject* dict);

// A Timesheet from plain data, as Timesheet.from_dict reads it.
Timesheet timesheet_from_dict(PyObject* dict);

// A dict of str to (dict of str to str) (TypeError naming `param` otherwise).
SignatureMap to_signature_map(PyObject* object, const char* param);

// A zone from the str() of `object` (ValueError "Invalid timezone: <name>").
Zone timezone_of(PyObject* object);

Ref signature_dict(const SignatureMap& signatures);

}  // namespace drev::py
