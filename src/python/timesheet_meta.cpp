// The Python TimesheetMeta class: the side-car data of a timesheet.

#include "core/base/text.hpp"
#include "python/convert.hpp"
#include "python/pickling.hpp"
#include "python/timesheet.hpp"

namespace drev::py {

namespace {

// Read-only access: none of the getters below change the wrapped value.
const TimesheetMeta& self_of(PyObject* self) { return value_of<TimesheetMeta>(self); }

Ref meta_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  // The trailing 1 makes only audience_id mandatory; log_hash and submitted_at may be left out.
  static const Params<3> params{"TimesheetMeta", {"audience_id", "log_hash", "submitted_at"}, 1};
  const auto a = parse_args(params, args, kwargs);
  // Fields not named in the designated initializer, such as submission_status and
  // submission_error, start empty.
  TimesheetMeta meta{.audience_id = text_of(a[0], "argument 'audience_id'")};
  // A defaulted hash is still present: the empty hash.
  meta.log_hash = a[1] ? text_of(a[1], "argument 'log_hash'") : std::string{};
  // Both an omitted argument and an explicit None leave submitted_at unset; anything else must be
  // a datetime.
  if (a[2] != nullptr && a[2] != Py_None) {
    require_datetime(a[2], "submitted_at");
    meta.submitted_at = to_zoned(a[2]);
  }
  return wrap_timesheet_meta(std::move(meta));
}

Ref get_audience_id(PyObject* self) { return str(self_of(self).audience_id); }
// An absent hash reads as None, while the empty hash set by the constructor reads as an empty
// string.
Ref get_log_hash(PyObject* self) { return from_optional_text(self_of(self).log_hash); }
Ref get_submission_error(PyObject* self) {
  return from_optional_text(self_of(self).submission_error);
}
Ref get_submitted_at(PyObject* self) {
  const auto& at = self_of(self).submitted_at;
  return at ? from_zoned(*at) : none();
}
Ref get_submission_status(PyObject* self) {
  const auto& status = self_of(self).submission_status;
  // Exposes the status by its name string rather than as an enum object, with None when unset.
  return status ? str(submission_status_name(*status)) : none();
}

// Only audience_id is always written; each optional field appears as a key only when set, so a
// missing key means unset rather than None.
Ref as_dict(PyObject* self) {
  const TimesheetMeta& meta = self_of(self);
  Ref dict = check(PyDict_New());
  set_item(dict.get(), "audience_id", str(meta.audience_id));
  if (meta.submitted_at) set_item(dict.get(), "submitted_at", from_zoned(*meta.submitted_at));
  if (meta.log_hash) set_item(dict.get(), "log_hash", str(*meta.log_hash));
  if (meta.submission_status) {
    set_item(dict.get(), "submission_status", str(submission_status_name(*meta.submission_status)));
  }
  if (meta.submission_error) set_item(dict.get(), "submission_error", str(*meta.submission_error));
  return dict;
}

// Registered with METH_CLASS, so the first parameter is the class and goes unused.
Ref from_dict(PyObject*, PyObject* args, PyObject* kwargs) {
  static const Params<1> params{"from_dict", {"dict"}};
  PyObject* dict = parse_args(params, args, kwargs)[0];
  // Checked here so a non-dict argument raises TypeError before timesheet_meta_from_dict walks its
  // entries.
  if (!PyDict_Check(dict)) {
    raise(PyExc_TypeError, cat("argument 'dict': expected dict, got ", type_name(dict)));
  }
  return wrap_timesheet_meta(timesheet_meta_from_dict(dict));
}

// __reduce__ comes from the shared state code, so pickling stores every field, unlike as_dict.
PyMethodDef methods[] = {
    method<as_dict>("as_dict", "as_dict($self)\n--\n\n"),
    method<from_dict>("from_dict", "from_dict($cls, dict)\n--\n\n", METH_CLASS),
    method<reduce_timesheet_meta>("__reduce__", kReduceDoc),
    end_of_methods(),
};

PyGetSetDef properties[] = {
    property<get_audience_id>("audience_id"),
    property<get_log_hash>("log_hash"),
    property<get_submitted_at>("submitted_at"),
    property<get_submission_status>("submission_status"),
    property<get_submission_error>("submission_error"),
    end_of_properties(),
};

}  // namespace

// Collects every entry as text before validation, so a dict with any non-str value fails with
// ValueError naming its key.
TimesheetMeta timesheet_meta_from_dict(PyObject* dict) {
  TextMap fields;
  for (const auto [key, value] : DictEntries(dict)) {
    std::string name = text_of(key, "dict key");
    if (!PyUnicode_Check(value)) {
      raise(PyExc_ValueError, cat("Unsupported type for key '", name, "'"));
    }
    fields.insert_or_assign(std::move(name), text_of(value, "dict value"));
  }
  // Field-level validation is left to TimesheetMeta::from_dict, and any error it returns is raised
  // as ValueError.
  return unwrap(TimesheetMeta::from_dict(fields), PyExc_ValueError);
}

PyTypeObject* timesheet_meta_type() {
  static PyTypeObject* type = make_value_type<TimesheetMeta>(
      "drev_core.models", "TimesheetMeta",
      {doc_slot("TimesheetMeta(audience_id, log_hash=..., submitted_at=None)\n--\n\n"
                "The Python-visible TimesheetMeta class"),
       new_slot<meta_new>(), methods_slot(methods), properties_slot(properties)});
  return type;
}

Ref wrap_timesheet_meta(TimesheetMeta meta) {
  // The meta is moved into a new object of the cached TimesheetMeta type.
  return wrap(timesheet_meta_type(), std::move(meta));
}

}  // namespace drev::py
