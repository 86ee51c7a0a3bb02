// The pickled state of timesheets and their side-car data.
//
// TimesheetMeta: {"audience_id", "submitted_at": (zone name, nanoseconds) or
// None, "log_hash", "submission_status" (wire name), "submission_error"}.
// Timesheet: every field, "version" included, with "timeline" a list of
// Session and "meta" a TimesheetMeta object.

#include "core/base/text.hpp"
#include "python/pickling.hpp"
#include "python/session.hpp"
#include "python/timesheet.hpp"

namespace drev::py {

namespace {

// Statuses are pickled by their wire name, so the pickle does not depend on the enum's numeric
// values.
Ref status_state(SubmissionStatus status) { return str(submission_status_name(status)); }

// A missing or None status restores as unset; a name that matches no status raises ValueError with
// the name quoted.
std::optional<SubmissionStatus> status_of(const StateReader& state) {
  const OptionalText name = state.optional_text("submission_status");
  if (!name) return std::nullopt;
  const auto status = submission_status_of(*name);
  if (!status) {
    raise(PyExc_ValueError, cat("'submission_status': no such status ", debug_quoted(*name)));
  }
  return status;
}

const TimesheetMeta& meta_of(const Ref& object) {
  // The restored 'meta' item must be a TimesheetMeta object; the returned reference is copied into
  // the new Timesheet.
  require_instance(object.get(), timesheet_meta_type(), "meta");
  return value_of<TimesheetMeta>(object.get());
}

}  // namespace

Ref reduce_timesheet_meta(PyObject* self) {
  const TimesheetMeta& meta = value_of<TimesheetMeta>(self);
  // Every key is written, with None for unset optionals, which is why restore reads each one
  // through an optional reader.
  return reduce_to("TimesheetMeta", {
      {"audience_id", str(meta.audience_id)},
      {"submitted_at", optional_state(meta.submitted_at, zoned_state)},
      {"log_hash", from_optional_text(meta.log_hash)},
      {"submission_status", optional_state(meta.submission_status, status_state)},
      {"submission_error", from_optional_text(meta.submission_error)},
  });
}

Ref restore_timesheet_meta(const StateReader& state) {
  // audience_id is read as mandatory text; the other fields tolerate absence through the optional
  // readers.
  return wrap_timesheet_meta(TimesheetMeta{
      .audience_id = state.text("audience_id"),
      .submitted_at = state.optional_zoned("submitted_at"),
      .log_hash = state.optional_text("log_hash"),
      .submission_status = status_of(state),
      .submission_error = state.optional_text("submission_error"),
  });
}

Ref reduce_timesheet(PyObject* self) {
  const Timesheet& t = timesheet_of(self);
  // The timezone is stored by its name only, and meta is nested as a TimesheetMeta object that
  // pickles through its own __reduce__.
  return reduce_to("Timesheet", {
      {"actor", str_dict(t.actor)},
      {"version", str(t.version)},
      {"date", date_state(t.date)},
      {"compiled", zoned_state(t.compiled)},
      {"timezone", str(t.timezone.name())},
      {"timeline", session_list(t.timeline)},
      {"signatures", signature_dict(t.signatures)},
      {"meta", wrap_timesheet_meta(t.meta)},
  });
}

Ref restore_timesheet(const StateReader& state) {
  // The timeline and signatures come back as Python objects from the state, so they are converted
  // with the same list and dict readers used for arguments.
  return wrap_timesheet(Timesheet{
      .actor = state.text_map("actor"),
      .version = state.text("version"),
      .date = state.date("date"),
      .compiled = state.zoned("compiled"),
      .timezone = state.zone("timezone"),
      .timeline = to_session_list(state.item("timeline").get(), "timeline"),
      .signatures = to_signature_map(state.item("signatures").get(), "signatures"),
      .meta = meta_of(state.item("meta")),
  });
}

}  // namespace drev::py
