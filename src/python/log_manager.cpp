/*
 * Exposes the core LogManager of a workspace as drev_core.managers.LogManager. The type has no new
 * slot, so objects come from wrap_log_manager. That function takes the manager from the workspace
 * and also keeps the workspace, so start_session can read its clock. Most methods convert their
 * Python arguments, run the manager's task to completion on the shared runtime, and convert the
 * result. Failures become ValueError unless a method passes FileNotFoundError. log_exists,
 * log_file_path and timezone call the manager directly.
 */
#include "python/log_manager.hpp"

#include <algorithm>

#include "core/base/text.hpp"
#include "core/base/utf8.hpp"
#include "python/convert.hpp"
#include "python/log.hpp"
#include "python/runtime_bridge.hpp"
#include "python/text_collections.hpp"

namespace drev::py {

namespace {

// logs is obtained from the workspace and the workspace is held beside it. Both are shared, so
// they stay alive as long as this Python object.
struct LogManagerHandle {
  std::shared_ptr<LogManager> logs;
  std::shared_ptr<Workspace> workspace;  // keeps the workspace alive; the clock of start_session
};

const LogManager& logs_of(PyObject* self) { return *value_of<LogManagerHandle>(self).logs; }

// The default error type is ValueError. delete_log and read_log_raw pass FileNotFoundError
// instead.
template <class T>
T run(Task<T> operation, PyObject* error_type = PyExc_ValueError) {
  return run_on_shared_runtime(std::move(operation), error_type);
}

// Wraps each Log as a Python Log object, keeping the given order.
Ref log_list(const std::vector<Log>& logs) { return list_of(logs, wrap_log); }

Ref get_log(PyObject* self, PyObject* args, PyObject* kwargs) {
  const Date date = date_argument("get_log", args, kwargs);
  return wrap_log(run(logs_of(self).get_log(date)));
}

// log must be a Log instance. trackers is converted by to_text_map into the tracker-name map that
// the write needs.
Ref write_log(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const Params<2> params{"write_log", {"log", "trackers"}};
  const auto a = parse_args(params, args, kwargs);
  require_instance(a[0], log_type(), "log");
  TrackerNames names = to_text_map(a[1], "trackers");
  run(logs_of(self).write_log(log_of(a[0]), std::move(names)));
  return none();
}

Ref list_log_dates(PyObject* self) { return list_of(run(logs_of(self).list_logs()), from_date); }

// Runs two blocking tasks in turn: first the list of dates, then the logs for all of those dates.
Ref list_logs(PyObject* self) {
  const LogManager& logs = logs_of(self);
  return log_list(run(logs.get_logs(run(logs.list_logs()))));
}

Ref list_logs_recent(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const Params<1> params{"list_logs_recent", {"n"}};
  PyObject* n = parse_args(params, args, kwargs)[0];
  // bool passes this check because it is an int subclass, so True counts as 1.
  if (!PyLong_Check(n)) {
    raise(PyExc_TypeError, cat("argument 'n': expected int, got ", type_name(n)));
  }
  const long long count = PyLong_AsLongLong(n);
  // An int too large for long long makes the conversion set OverflowError, which is passed on
  // through PythonError.
  if (count == -1 && PyErr_Occurred()) throw PythonError{};
  // A negative n raises OverflowError.
  if (count < 0) raise(PyExc_OverflowError, "can't convert negative int to unsigned");
  const LogManager& logs = logs_of(self);
  std::vector<Date> dates = run(logs.list_logs());
  // The last keep dates are retained. For example, with five dates and n=2 the first three are
  // erased, n=0 leaves none, and n=10 keeps all five.
  const auto keep = std::min(dates.size(), static_cast<size_t>(count));
  dates.erase(dates.begin(), dates.end() - static_cast<std::ptrdiff_t>(keep));
  return log_list(run(logs.get_logs(std::move(dates))));
}

Ref delete_log(PyObject* self, PyObject* args, PyObject* kwargs) {
  const Date date = date_argument("delete_log", args, kwargs);
  // Failures of the delete are raised as FileNotFoundError instead of the default ValueError.
  run(logs_of(self).delete_log(date), PyExc_FileNotFoundError);
  return none();
}

Ref log_exists(PyObject* self, PyObject* args, PyObject* kwargs) {
  const Date date = date_argument("log_exists", args, kwargs);
  // log_exists is a direct call rather than a Task, so errors from it are surfaced through the
  // wrapper instead of run.
  return surfacing_python_errors([&] { return boolean(logs_of(self).log_exists(date)); });
}

Ref read_log_raw(PyObject* self, PyObject* args, PyObject* kwargs) {
  const Date date = date_argument("read_log_raw", args, kwargs);
  return str(run(logs_of(self).read_log_raw(date), PyExc_FileNotFoundError));
}

Ref write_log_raw(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const Params<2> params{"write_log_raw", {"date", "contents"}};
  const auto a = parse_args(params, args, kwargs);
  // date is the first of two parameters here, so the single-parameter date_argument helper used
  // elsewhere does not apply.
  const Date date = to_date_argument(a[0], "date");
  std::string contents = text_of(a[1], "argument 'contents'");
  run(logs_of(self).write_log_raw(date, std::move(contents)));
  return none();
}

Ref log_file_path(PyObject* self, PyObject* args, PyObject* kwargs) {
  const Date date = date_argument("log_file_path", args, kwargs);
  // lossy_utf8 turns the native path into text even when its bytes are not valid UTF-8, so an
  // undecodable path still yields a str.
  return str(lossy_utf8(logs_of(self).log_file_path(date).native()));
}

Ref timezone(PyObject* self) { return from_zone(logs_of(self).timezone()); }

// No parameter is required. Absent text fields stay empty optionals and an absent trackers becomes
// an empty list.
Ref start_session(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const Params<8> params{
      "start_session",
      {"title", "role", "impact", "mode", "subject", "trackers", "start_time", "note"},
      0};
  const auto a = parse_args(params, args, kwargs);
  NewSession session{
      .title = to_optional_text(a[0], "title"),
      .role = to_optional_text(a[1], "role"),
      .impact = to_optional_text(a[2], "impact"),
      .mode = to_optional_text(a[3], "mode"),
      .subject = to_optional_text(a[4], "subject"),
      .trackers = a[5] ? to_text_list(a[5], "trackers") : std::vector<std::string>{},
      .note = to_optional_text(a[7], "note"),
  };
  std::optional<ZonedDateTime> start;
  // Passing None and omitting start_time both mean that the session starts at the workspace's
  // current time.
  if (a[6] != nullptr && a[6] != Py_None) {
    require_datetime(a[6], "start_time");
    start = to_zoned(a[6]);
  }
  const auto& workspace = value_of<LogManagerHandle>(self).workspace;
  // The workspace is dereferenced below for the clock, so a handle without one raises RuntimeError
  // instead.
  if (!workspace) {
    raise(PyExc_RuntimeError, "LogManager has no workspace reference. This should not happen.");
  }
  // The workspace clock is read only when no start_time was given.
  run(logs_of(self).start_session(std::move(session), start ? *start : workspace->now()));
  return none();
}

Ref stop_session(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const Params<1> params{"stop_session", {"id_prefix"}};
  std::string prefix = text_of(parse_args(params, args, kwargs)[0], "argument 'id_prefix'");
  run(logs_of(self).stop_session(std::move(prefix)));
  return none();
}

Ref stop_all_active_sessions(PyObject* self) {
  run(logs_of(self).stop_all_active_sessions());
  return none();
}

Ref replace_field_in_all_logs(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const Params<4> params{"replace_field_in_all_logs",
                                {"field", "old_value", "new_value", "trackers"}};
  const auto a = parse_args(params, args, kwargs);
  std::string field = text_of(a[0], "argument 'field'");
  std::string old_value = text_of(a[1], "argument 'old_value'");
  std::string new_value = text_of(a[2], "argument 'new_value'");
  TrackerNames names = to_text_map(a[3], "trackers");
  // Both counts are cast to long long so they can be stored as Python ints.
  const auto [logs, sessions] = run(logs_of(self).replace_field_in_all_logs(
      std::move(field), std::move(old_value), std::move(new_value), std::move(names)));
  Ref pair = check(PyTuple_New(2));
  // PyTuple_SET_ITEM steals the reference, so each Ref is released into the tuple rather than
  // dropped.
  PyTuple_SET_ITEM(pair.get(), 0, integer(static_cast<long long>(logs)).release());
  PyTuple_SET_ITEM(pair.get(), 1, integer(static_cast<long long>(sessions)).release());
  return pair;
}

Ref get_field_usage_stats(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const Params<1> params{"get_field_usage_stats", {"field"}};
  std::string field = text_of(parse_args(params, args, kwargs)[0], "argument 'field'");
  const FieldUsage usage = run(logs_of(self).get_field_usage_stats(std::move(field)));
  Ref counts = check(PyDict_New());
  Ref dates = check(PyDict_New());
  // Each field value's count and its date list share one key object. at() requires every value in
  // counts to also have an entry in dates.
  for (const auto& [value, count] : usage.counts) {
    Ref key = str(value);
    // PyDict_SetItem does not steal its arguments, so the temporary Refs drop their own references
    // afterwards.
    check_status(PyDict_SetItem(counts.get(), key.get(),
                                integer(static_cast<long long>(count)).get()));
    check_status(PyDict_SetItem(dates.get(), key.get(),
                                list_of(usage.dates.at(value), from_date).get()));
  }
  Ref pair = check(PyTuple_New(2));
  PyTuple_SET_ITEM(pair.get(), 0, counts.release());
  PyTuple_SET_ITEM(pair.get(), 1, dates.release());
  return pair;
}

PyMethodDef methods[] = {
    method<get_log>("get_log",
                    "get_log($self, date)\n--\n\n"
                    "Get a log for a given date (returns empty log if file doesn't exist)"),
    method<write_log>("write_log", "write_log($self, log, trackers)\n--\n\nWrite a log to storage"),
    method<list_logs>("list_logs", "list_logs($self)\n--\n\nList all logs (returns Log objects)"),
    method<list_log_dates>("list_log_dates", "list_log_dates($self)\n--\n\nList all log dates"),
    method<list_logs_recent>(
        "list_logs_recent",
        "list_logs_recent($self, n)\n--\n\n"
        "List the N most recent logs (returns Log objects, sorted oldest-first)"),
    method<delete_log>("delete_log",
                       "delete_log($self, date)\n--\n\nDelete a log for a given date"),
    method<log_exists>("log_exists",
                       "log_exists($self, date)\n--\n\nCheck if a log exists for the given date"),
    method<read_log_raw>("read_log_raw",
                         "read_log_raw($self, date)\n--\n\nRead raw log file contents"),
    method<write_log_raw>("write_log_raw",
                          "write_log_raw($self, date, contents)\n--\n\n"
                          "Write raw log file contents"),
    method<log_file_path>("log_file_path",
                          "log_file_path($self, date)\n--\n\nGet the file path for a log"),
    method<timezone>("timezone", "timezone($self)\n--\n\nGet the timezone"),
    method<start_session>(
        "start_session",
        "start_session($self, title=None, role=None, impact=None, mode=None, subject=None, "
        "trackers=..., start_time=None, note=None)\n--\n\n"
        "Start a new session\n\n"
        "Args:\n"
        "    title: Optional session title\n"
        "    role: Optional role\n"
        "    impact: Optional impact\n"
        "    mode: Optional mode\n"
        "    subject: Optional subject\n"
        "    trackers: List of tracker IDs\n"
        "    start_time: Optional start time (defaults to now)\n"
        "    note: Optional note for the session"),
    method<stop_session>("stop_session",
                         "stop_session($self, id_prefix)\n--\n\n"
                         "Stop the open session identified by id_prefix\n\n"
                         "id_prefix is matched against the start of each open session's id,\n"
                         "exactly like git short SHAs. Errors if no matching open session is "
                         "found."),
    method<stop_all_active_sessions>(
        "stop_all_active_sessions",
        "stop_all_active_sessions($self)\n--\n\n"
        "Stop all currently active sessions\n\n"
        "Gets current date, time, and trackers from workspace internally."),
    method<replace_field_in_all_logs>(
        "replace_field_in_all_logs",
        "replace_field_in_all_logs($self, field, old_value, new_value, trackers)\n--\n\n"
        "Replace a field value across all log sessions\n\n"
        "Returns tuple of (logs_updated, sessions_updated)"),
    method<get_field_usage_stats>("get_field_usage_stats",
                                  "get_field_usage_stats($self, field)\n--\n\n"
                                  "Get usage statistics for a field across all logs\n\n"
                                  "Returns tuple of:\n"
                                  "- dict of field value -> session count\n"
                                  "- dict of field value -> list of log dates"),
    end_of_methods(),
};

}  // namespace

// Built once. With no new slot, Python cannot construct a LogManager directly.
PyTypeObject* log_manager_type() {
  static PyTypeObject* type = make_value_type<LogManagerHandle>(
      "drev_core.managers", "LogManager", {methods_slot(methods)});
  return type;
}

// workspace must be non-null, because it is dereferenced for logs() before being moved into the
// handle.
Ref wrap_log_manager(std::shared_ptr<Workspace> workspace) {
  std::shared_ptr<LogManager> logs = workspace->logs();
  return wrap(log_manager_type(), LogManagerHandle{std::move(logs), std::move(workspace)});
}

}  // namespace drev::py
