// The Python SubmittableTimesheet class: a timesheet without its side-car
// data, as it is stored and canonicalised. Only timesheets make one.

#include "python/timesheet_fields.hpp"

namespace drev::py {

namespace {

Ref canonical_form(PyObject* self) {
  const std::string bytes =
      unwrap(value_of<SubmittableTimesheet>(self).canonical_form(), PyExc_ValueError);
  return check(PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size())));
}

PyMethodDef methods[] = {
    method<canonical_form>("canonical_form", "canonical_form($self)\n--\n\n"),
    end_of_methods(),
};

PyGetSetDef properties[] = {
    DREV_TIMESHEET_FIELD_PROPERTIES(SubmittableTimesheet),
    end_of_properties(),
};

}  // namespace

PyTypeObject* submittable_timesheet_type() {
  static PyTypeObject* type = make_value_type<SubmittableTimesheet>(
      "drev_core.models", "SubmittableTimesheet",
      {methods_slot(methods), properties_slot(properties)});
  return type;
}

Ref wrap_submittable_timesheet(SubmittableTimesheet timesheet) {
  return wrap(submittable_timesheet_type(), std::move(timesheet));
}

}  // namespace drev::py
