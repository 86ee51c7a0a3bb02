/*
 * Binds the core Log record of one date as drev_core.models.Log. Objects act as immutable values:
 * start_session, stop_session and stop_all_active_sessions each return a new Log built by the
 * core, and timeline errors are mapped to ValueError with texts of their own. A Log can be built
 * from constructor arguments, from a plain dict through from_dict, or by unpickling. to_log_file
 * and hash serialize the log with a tracker-name map, and summary turns the core totals into
 * nested dicts.
 */
#include "python/log.hpp"

#include "core/base/text.hpp"
#include "core/base/time_parse.hpp"
#include "python/convert.hpp"
#include "python/pickling.hpp"
#include "python/session.hpp"

namespace drev::py {

namespace {

const Log& self_of(PyObject* self) { return value_of<Log>(self); }

// A failed lookup raises ValueError, with the lookup's error appended after "Invalid timezone: ".
Zone zone_named(const std::string& name) {
  auto zone = Zone::find(name);
  if (!zone) raise_error(PyExc_ValueError, "Invalid timezone: ", zone.error());
  return *zone;
}

// Two parameters are required and timeline is optional. Conversion runs timeline first, then date,
// then timezone, so when several arguments are bad, the timeline error is the one raised.
Ref log_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  static const Params<3> params{"Log", {"date", "timezone", "timeline"}, 2};
  const auto a = parse_args(params, args, kwargs);
  std::vector<Session> timeline =
      a[2] ? to_session_list(a[2], "timeline") : std::vector<Session>{};
  const Date date = to_date(a[0]);
  // The timezone argument is read through str(), so a plain string or any object whose str() names
  // a zone is accepted.
  Ref zone_text = check(PyObject_Str(a[1]));
  const Zone zone = zone_named(text_of(zone_text.get(), "str() of the timezone"));
  return wrap_log(Log{.timeline = std::move(timeline), .date = date, .timezone = zone});
}

Ref get_date(PyObject* self) { return from_date(self_of(self).date); }
Ref get_timezone(PyObject* self) { return from_zone(self_of(self).timezone); }
Ref get_timeline(PyObject* self) { return session_list(self_of(self).timeline); }

// The Python texts of the timeline errors differ from the core's display texts.
[[noreturn]] void raise_log_error(const LogError& error) {
  switch (error.kind) {
    case LogError::Kind::NoActiveSession:
      raise(PyExc_ValueError, "No active session to stop.");
    case LogError::Kind::SessionNotFound:
      raise(PyExc_ValueError, cat("Session not found: ", error.detail));
    case LogError::Kind::InvalidTime:
      raise(PyExc_ValueError, cat("Invalid time: ", error.detail));
    case LogError::Kind::AmbiguousDatetime:
      raise(PyExc_ValueError, cat("Ambiguous datetime: ", error.detail));
  }
  raise(PyExc_ValueError, error.display());
}

// A failed result raises through raise_log_error. Otherwise the new Log is wrapped and the
// original object is left as it was.
Ref wrap_result(LogResult<Log> result) {
  if (!result) raise_log_error(result.error());
  return wrap_log(std::move(*result));
}

// Shared by to_log_file and hash so both serialize identically. function only names the calling
// method in argument errors.
std::string log_file_text(PyObject* self, PyObject* args, PyObject* kwargs, const char* function) {
  const Params<1> params{function, {"trackers"}};
  const auto a = parse_args(params, args, kwargs);
  return unwrap(self_of(self).to_log_file(tracker_names_of(a[0], "trackers")), PyExc_ValueError);
}

Ref to_log_file(PyObject* self, PyObject* args, PyObject* kwargs) {
  return str(log_file_text(self, args, kwargs, "to_log_file"));
}

// Hashes the log-file text, so log.hash(t) equals Log.calculate_hash(log.to_log_file(t)) for the
// same tracker map t.
Ref hash(PyObject* self, PyObject* args, PyObject* kwargs) {
  return str(calculate_hash(log_file_text(self, args, kwargs, "hash")));
}

Ref calculate_hash_of(PyObject*, PyObject* args, PyObject* kwargs) {
  static const Params<1> params{"calculate_hash", {"toml_content"}};
  const auto a = parse_args(params, args, kwargs);
  return str(calculate_hash(text_of(a[0], "argument 'toml_content'")));
}

// A required str item of the dict given to from_dict; a missing key raises KeyError.
std::string text_item(PyObject* data, const char* key) {
  Ref name = str(key);
  // PyObject_GetItem fails with KeyError for a missing key, and that error is passed on unchanged.
  Ref value = check(PyObject_GetItem(data, name.get()));
  return text_of(value.get(), cat("item '", key, "'"));
}

// Only date and timezone are required. A missing timeline, or one that is not a list, leaves the
// log with an empty timeline and raises no error.
Ref from_dict(PyObject*, PyObject* args, PyObject* kwargs) {
  static const Params<1> params{"from_dict", {"data"}};
  const auto a = parse_args(params, args, kwargs);
  PyObject* data = a[0];
  if (!PyDict_Check(data)) {
    raise(PyExc_TypeError, cat("argument 'data': expected dict, got ", type_name(data)));
  }
  // The date and zone are resolved before any session is read, because every session is parsed
  // relative to them. A bad date text gives ValueError.
  const Date date = unwrap(parse_calendar_date(text_item(data, "date")), PyExc_ValueError);
  const Zone zone = zone_named(text_item(data, "timezone"));
  Log log{.timeline = {}, .date = date, .timezone = zone};
  Ref timeline = dict_item(data, "timeline");
  if (timeline && PyList_Check(timeline.get())) {
    // The tuple copy fixes the length and item references for the loop, so the original list
    // changing during conversion does not affect it.
    Ref items = check(PyList_AsTuple(timeline.get()));  // held while sessions are read
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(items.get()); ++i) {
      PyObject* item = PyTuple_GET_ITEM(items.get(), i);
      // For example, a timeline of [{...}, "x"] fails at index 1 with TypeError naming str.
      if (!PyDict_Check(item)) {
        raise(PyExc_TypeError,
              cat("item ", i, " of 'timeline': expected dict, got ", type_name(item)));
      }
      // The first session that fails to parse raises ValueError, and no Log is returned.
      log.timeline.push_back(
          unwrap(session_from_field_map(field_map_of(item), date, zone), PyExc_ValueError));
    }
  }
  return wrap_log(std::move(log));
}

// Reads a log file text. Not part of the published interface: it lets tests
// check that what to_log_file writes reads back unchanged.

Ref active_sessions(PyObject* self) { return session_list(self_of(self).active_sessions()); }

// The argument must be a Session instance. The result is a new Log and the receiving Log is
// unchanged.
Ref start_session(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const Params<1> params{"start_session", {"session"}};
  const auto a = parse_args(params, args, kwargs);
  require_instance(a[0], session_type(), "session");
  return wrap_log(self_of(self).start_session(session_of(a[0])));
}

// Every time argument in this file passes through here: it must be a datetime, and it is then
// converted to a zoned time.
ZonedDateTime datetime_argument(PyObject* object, const char* param) {
  require_datetime(object, param);
  return to_zoned(object);
}

// Both the id prefix and the stop time come from the caller. Failures such as no matching session
// come back as ValueError through wrap_result.
Ref stop_session(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const Params<2> params{"stop_session", {"id_prefix", "stop_time"}};
  const auto a = parse_args(params, args, kwargs);
  const std::string id_prefix = text_of(a[0], "argument 'id_prefix'");
  const ZonedDateTime stop_time = datetime_argument(a[1], "stop_time");
  return wrap_result(self_of(self).stop_session(id_prefix, stop_time));
}

Ref stop_all_active_sessions(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const Params<1> params{"stop_all_active_sessions", {"stop_time"}};
  const auto a = parse_args(params, args, kwargs);
  return wrap_result(self_of(self).stop_all_active_sessions(datetime_argument(a[0], "stop_time")));
}

// Exposed as has_concurrent_sessions over the core's overlapping-sessions check.
Ref has_concurrent_sessions(PyObject* self) {
  return boolean(self_of(self).has_overlapping_sessions());
}

Ref is_closed(PyObject* self) { return boolean(self_of(self).is_closed()); }

// A failure of the core total raises ValueError with the core's display text appended.
Ref total_recorded_time(PyObject* self) {
  const auto total = self_of(self).total_recorded_time();
  if (!total) {
    raise(PyExc_ValueError, cat("Failed to calculate total time: ", total.error().display()));
  }
  return from_duration(*total);
}

// Entries are added in the map's key order. Each value becomes a Python int of minutes.
Ref minutes_dict(const std::map<std::string, std::int64_t>& minutes) {
  Ref dict = check(PyDict_New());
  for (const auto& [key, value] : minutes) {
    Ref name = str(key);
    Ref count = integer(value);
    check_status(PyDict_SetItem(dict.get(), name.get(), count.get()));
  }
  return dict;
}

// now is passed to the core summary. mean_reflection_score becomes a float, or None when the core
// has no score.
Ref summary(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const Params<1> params{"summary", {"now"}};
  const auto a = parse_args(params, args, kwargs);
  const LogSummary result = self_of(self).summary(datetime_argument(a[0], "now"));
  Ref dict = check(PyDict_New());
  set_item(dict.get(), "total_minutes", integer(result.total_minutes));
  set_item(dict.get(), "by_title", minutes_dict(result.by_title));
  set_item(dict.get(), "by_tracker", minutes_dict(result.by_tracker));
  set_item(dict.get(), "by_tracker_source", minutes_dict(result.by_tracker_source));
  set_item(dict.get(), "mean_reflection_score",
           result.mean_reflection_score
               ? check(PyFloat_FromDouble(*result.mean_reflection_score))
               : none());
  set_item(dict.get(), "has_concurrent_sessions", boolean(result.has_concurrent_sessions));
  return dict;
}

// Lists only the session count, not the sessions themselves. The same text serves both str and
// repr.
Ref log_repr(PyObject* self) {
  const Log& log = self_of(self);
  return str(cat("Log(date=", format_date(log.date), ", timezone=", log.timezone.name(),
                 ", timeline=[", log.timeline.size(), " sessions])"));
}

PyMethodDef methods[] = {
    method<to_log_file>("to_log_file", "to_log_file($self, trackers)\n--\n\n"),
    method<hash>("hash", "hash($self, trackers)\n--\n\n"),
    method<calculate_hash_of>("calculate_hash", "calculate_hash(toml_content)\n--\n\n",
                              METH_STATIC),
    method<from_dict>("from_dict", "from_dict($cls, data)\n--\n\n", METH_CLASS),
    method<active_sessions>("active_sessions", "active_sessions($self)\n--\n\n"),
    method<start_session>("start_session", "start_session($self, session)\n--\n\n"),
    method<stop_session>("stop_session", "stop_session($self, id_prefix, stop_time)\n--\n\n"),
    method<stop_all_active_sessions>("stop_all_active_sessions",
                                     "stop_all_active_sessions($self, stop_time)\n--\n\n"),
    method<has_concurrent_sessions>("has_concurrent_sessions",
                                    "has_concurrent_sessions($self)\n--\n\n"),
    method<is_closed>("is_closed", "is_closed($self)\n--\n\n"),
    method<total_recorded_time>("total_recorded_time", "total_recorded_time($self)\n--\n\n"),
    method<summary>("summary",
                    "summary($self, now)\n--\n\n"
                    "Calculate summary statistics for this log\n\n"
                    "Args:\n"
                    "    now: Current datetime (for calculating duration of open sessions)\n\n"
                    "Returns a dict with:\n"
                    "    total_minutes: Total recorded time in minutes\n"
                    "    by_title: Dict of title -> minutes\n"
                    "    by_tracker: Dict of tracker -> minutes\n"
                    "    by_tracker_source: Dict of tracker source -> minutes\n"
                    "    mean_reflection_score: Float or None"),
    method<reduce_log>("__reduce__", kReduceDoc),
    end_of_methods(),
};

PyGetSetDef properties[] = {
    property<get_date>("date"),
    property<get_timezone>("timezone"),
    property<get_timeline>("timeline"),
    end_of_properties(),
};

}  // namespace

// A non-dict raises TypeError. Each key and each value must be str, and any other type raises
// ValueError before that entry is converted. Because the entries come from a dict, no key repeats.
TrackerNames tracker_names_of(PyObject* dict, const char* param) {
  if (!PyDict_Check(dict)) {
    raise(PyExc_TypeError, cat("argument '", param, "': expected dict, got ", type_name(dict)));
  }
  TrackerNames names;
  for (const auto [key, value] : DictEntries(dict)) {
    for (PyObject* item : {key, value}) {
      if (!PyUnicode_Check(item)) {
        raise(PyExc_ValueError, cat("Invalid trackers dict: keys and names must be str, got ",
                                    type_name(item)));
      }
    }
    names.emplace(text_of(key, "tracker id"), text_of(value, "tracker name"));
  }
  return names;
}

// Built once. new_slot lets Python construct Log(date, timezone, timeline) through log_new.
PyTypeObject* log_type() {
  static PyTypeObject* type = make_value_type<Log>(
      "drev_core.models", "Log",
      {doc_slot("Log(date, timezone, timeline=...)\n--\n\n"), new_slot<log_new>(),
       str_slot<log_repr>(), repr_slot<log_repr>(), methods_slot(methods),
       properties_slot(properties)});
  return type;
}

// Stores the Log by value in a new object of log_type().
Ref wrap_log(Log log) { return wrap(log_type(), std::move(log)); }

const Log& log_of(PyObject* object) { return value_of<Log>(object); }

}  // namespace drev::py
