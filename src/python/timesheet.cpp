// The Python Timesheet class: one day's work compiled for one audience.

#include "core/base/text.hpp"
#include "python/pickling.hpp"
#include "python/timesheet_fields.hpp"

namespace drev::py {

namespace {

// Assumes self is a Timesheet object, which it is for every method and property registered below.
const Timesheet& self_of(PyObject* self) { return value_of<Timesheet>(self); }

// Every argument is keyword-only; the required ones come first for parse_args.
Ref timesheet_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  // parse_args would otherwise accept positional arguments, so they are refused first to make
  // every argument keyword-only.
  if (PyTuple_GET_SIZE(args) != 0) {
    raise(PyExc_TypeError, cat("Timesheet() takes 0 positional arguments but ",
                               PyTuple_GET_SIZE(args), " were given"));
  }
  // The 4 marks the first four names as required. actor, timeline and signatures may be omitted or
  // None, in which case they default to empty.
  static const Params<7> params{
      "Timesheet",
      {"date", "compiled", "timezone", "meta", "actor", "timeline", "signatures"},
      4};
  const auto a = parse_args(params, args, kwargs);
  const Date date = to_date_argument(a[0], "date");
  // compiled must be a datetime and keeps its own zone. The day's zone comes separately from
  // str(timezone).
  require_datetime(a[1], "compiled");
  const ZonedDateTime compiled = to_zoned(a[1]);
  const Zone zone = timezone_of(a[2]);
  // meta must be a TimesheetMeta instance; its record is read with value_of only after this check.
  require_instance(a[3], timesheet_meta_type(), "meta");
  TextMap actor = a[4] && a[4] != Py_None ? to_text_map(a[4], "actor") : TextMap{};
  std::vector<Session> timeline =
      a[5] && a[5] != Py_None ? to_session_list(a[5], "timeline") : std::vector<Session>{};
  SignatureMap signatures =
      a[6] && a[6] != Py_None ? to_signature_map(a[6], "signatures") : SignatureMap{};
  return wrap_timesheet(Timesheet::make(std::move(actor), date, compiled, zone,
                                        std::move(timeline), std::move(signatures),
                                        value_of<TimesheetMeta>(a[3])));
}

// wrap_timesheet_meta takes its meta by value, so each access builds a new TimesheetMeta object
// over a copy, and changing it does not touch this timesheet.
Ref get_meta(PyObject* self) { return wrap_timesheet_meta(self_of(self).meta); }

// signing_key must be exactly bytes, so a bytearray is refused. The key is viewed in place for the
// call. A failed signing raises ValueError; otherwise the result is wrapped as a new Timesheet
// object.
Ref sign(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const Params<2> params{"sign", {"id", "signing_key"}};
  const auto a = parse_args(params, args, kwargs);
  const std::string id = text_of(a[0], "argument 'id'");
  if (!PyBytes_Check(a[1])) {
    raise(PyExc_TypeError,
          cat("argument 'signing_key': expected bytes, got ", type_name(a[1])));
  }
  const std::string_view key(PyBytes_AS_STRING(a[1]),
                             static_cast<size_t>(PyBytes_GET_SIZE(a[1])));
  return wrap_timesheet(unwrap(self_of(self).sign(id, key), PyExc_ValueError));
}

// submitted_at may be omitted or None, which gives an empty optional. update_meta is called on the
// const record and its result is wrapped anew.
Ref update_meta(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const Params<2> params{"update_meta", {"audience_id", "submitted_at"}, 1};
  const auto a = parse_args(params, args, kwargs);
  std::string audience_id = text_of(a[0], "argument 'audience_id'");
  std::optional<ZonedDateTime> submitted_at;
  if (a[1] != nullptr && a[1] != Py_None) {
    require_datetime(a[1], "submitted_at");
    submitted_at = to_zoned(a[1]);
  }
  return wrap_timesheet(self_of(self).update_meta(std::move(audience_id), submitted_at));
}

Ref submittable(PyObject* self) {
  return wrap_submittable_timesheet(self_of(self).submittable_timesheet());
}

// Registered with METH_CLASS, so the first argument is the class and it is ignored. The result is
// always a plain Timesheet.
Ref from_dict(PyObject*, PyObject* args, PyObject* kwargs) {
  static const Params<1> params{"from_dict", {"dict"}};
  PyObject* dict = parse_args(params, args, kwargs)[0];
  if (!PyDict_Check(dict)) {
    raise(PyExc_TypeError, cat("argument 'dict': expected dict, got ", type_name(dict)));
  }
  return wrap_timesheet(timesheet_from_dict(dict));
}

PyMethodDef methods[] = {
    method<sign>("sign", "sign($self, id, signing_key)\n--\n\n"),
    method<update_meta>("update_meta",
                        "update_meta($self, audience_id, submitted_at=None)\n--\n\n"),
    method<submittable>("submittable_timesheet", "submittable_timesheet($self)\n--\n\n"),
    method<from_dict>("from_dict", "from_dict($cls, dict)\n--\n\n", METH_CLASS),
    method<reduce_timesheet>("__reduce__", kReduceDoc),
    end_of_methods(),
};

PyGetSetDef properties[] = {
    DREV_TIMESHEET_FIELD_PROPERTIES(Timesheet),
    property<get_meta>("meta"),
    end_of_properties(),
};

}  // namespace

// Any object whose str() names a known zone is accepted, such as a zoneinfo.ZoneInfo or the name
// itself. An unknown name raises ValueError.
Zone timezone_of(PyObject* object) {
  Ref text = call_method(object, "__str__");
  const std::string name = text_of(text.get(), "str() of 'timezone'");
  auto zone = Zone::find(name);
  if (!zone) raise(PyExc_ValueError, cat("Invalid timezone: ", name));
  return *zone;
}

// The docstring's first part is the text signature and marks every argument as keyword-only.
PyTypeObject* timesheet_type() {
  static PyTypeObject* type = make_value_type<Timesheet>(
      "drev_core.models", "Timesheet",
      {doc_slot("Timesheet(*, actor=None, date, compiled, timezone, timeline=None, "
                "signatures=None, meta)\n--\n\nThe Python-visible Timesheet class"),
       new_slot<timesheet_new>(), methods_slot(methods), properties_slot(properties)});
  return type;
}

Ref wrap_timesheet(Timesheet timesheet) { return wrap(timesheet_type(), std::move(timesheet)); }

const Timesheet& timesheet_of(PyObject* object) { return value_of<Timesheet>(object); }

}  // namespace drev::py
