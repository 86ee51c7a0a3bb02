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

Ref status_state(SubmissionStatus status) { return str(submission_status_name(status)); }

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
  require_instance(object.get(), timesheet_meta_type(), "meta");
  return value_of<TimesheetMeta>(object.get());
}

}  // namespace

Ref reduce_timesheet_meta(PyObject* self) {
  const TimesheetMeta& meta = value_of<TimesheetMeta>(self);
  Ref state = check(PyDict_New());
  PyObject* d = state.get();
  set_item(d, "audience_id", str(meta.audience_id));
  set_item(d, "submitted_at", optional_state(meta.submitted_at, zoned_state));
  set_item(d, "log_hash", from_optional_text(meta.log_hash));
  set_item(d, "submission_status", optional_state(meta.submission_status, status_state));
  set_item(d, "submission_error", from_optional_text(meta.submission_error));
  return reduce_to("TimesheetMeta", std::move(state));
}

Ref restore_timesheet_meta(const StateReader& state) {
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
  Ref state = check(PyDict_New());
  PyObject* d = state.get();
  set_item(d, "actor", str_dict(t.actor));
  set_item(d, "version", str(t.version));
  set_item(d, "date", date_state(t.date));
  set_item(d, "compiled", zoned_state(t.compiled));
  set_item(d, "timezone", str(t.timezone.name()));
  set_item(d, "timeline", session_list(t.timeline));
  set_item(d, "signatures", signature_dict(t.signatures));
  set_item(d, "meta", wrap_timesheet_meta(t.meta));
  return reduce_to("Timesheet", std::move(state));
}

Ref restore_timesheet(const StateReader& state) {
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
