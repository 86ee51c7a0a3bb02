/*
 * Exposes a TimesheetManager to Python as the TimesheetManager class of drev_core.managers. Each
 * method parses its Python arguments, asks the manager for a Task, and blocks on that task through
 * run, which hands it to the shared runtime. It then converts the result: wrapped Timesheet
 * objects, Python lists, or None for no result. Plugin-facing calls (audiences, get_audience,
 * submit) go through run_with_plugins instead. That helper first resolves the manager's workspace
 * and holds the workspace's plugin lock for the whole run. Every Python object holds a
 * TimesheetManagerHandle, and every method reaches the manager through timesheets_of.
 */
#include "python/timesheet_manager.hpp"

#include "core/workspace/workspace.hpp"
#include "python/convert.hpp"
#include "python/log.hpp"
#include "python/plugin_manager.hpp"
#include "python/runtime_bridge.hpp"
#include "python/timesheet.hpp"

namespace drev::py {

namespace {

// The value stored in each Python object; its shared_ptr keeps the manager alive for as long as
// the Python object exists.
struct TimesheetManagerHandle {
  std::shared_ptr<TimesheetManager> timesheets;
};

// The pointer is dereferenced with no check, so wrap_timesheet_manager must be given a non-null
// manager.
const TimesheetManager& timesheets_of(PyObject* self) {
  return *value_of<TimesheetManagerHandle>(self).timesheets;
}

template <class T>
T run(Task<T> operation) {
  // Blocks the caller until the task finishes, passing RuntimeError as the Python exception class
  // to use for the task's failures.
  return run_on_shared_runtime(std::move(operation), PyExc_RuntimeError);
}

// Runs a plugin operation with the workspace's plugin lock held throughout.
template <class T>
T run_with_plugins(const TimesheetManager& timesheets, Task<T> operation) {
  // The workspace is looked up from the manager on every call and can be missing, in which case
  // the call raises RuntimeError before any lock is taken.
  const auto workspace = unwrap(timesheets.workspace(), PyExc_RuntimeError);
  // The lock lives until this function returns, so it covers the entire task run, not just its
  // start.
  PluginHostLock lock(workspace->plugins()->lock);
  return run(std::move(operation));
}

const Timesheet& timesheet_argument(PyObject* object) {
  // Checked before timesheet_of reads the object, so passing any other type raises an error naming
  // 'timesheet' instead of misreading memory.
  require_instance(object, timesheet_type(), "timesheet");
  return timesheet_of(object);
}

Ref timesheet_list(std::vector<Timesheet> timesheets) {
  // The vector is moved in and each element is wrapped into its own Timesheet object, keeping the
  // order the manager returned.
  return list_of(std::move(timesheets), wrap_timesheet);
}

// The arguments (audience_id, date) of `function`.
std::pair<std::string, Date> audience_and_date(const char* function, PyObject* args,
                                               PyObject* kwargs) {
  // No required count is given, so both parameters are mandatory, unlike the optional date below.
  const Params<2> params{function, {"audience_id", "date"}};
  const auto a = parse_args(params, args, kwargs);
  return {text_of(a[0], "argument 'audience_id'"), to_date_argument(a[1], "date")};
}

// The optional argument `date` of `function`.
std::optional<Date> optional_date_argument(const char* function, PyObject* args,
                                           PyObject* kwargs) {
  // The trailing 0 makes 'date' optional; leaving it out or passing None yields an empty optional,
  // which list and find calls get as no date.
  const Params<1> params{function, {"date"}, 0};
  return to_optional_date(parse_args(params, args, kwargs)[0], "date");
}

PyObject* single_argument(const char* function, const char* name, PyObject* args,
                          PyObject* kwargs) {
  // One mandatory parameter whose name appears in argument errors, e.g. 'timesheet' or
  // 'audience_id'.
  const Params<1> params{function, {name}};
  return parse_args(params, args, kwargs)[0];
}

Ref write_timesheet(PyObject* self, PyObject* args, PyObject* kwargs) {
  PyObject* timesheet = single_argument("write_timesheet", "timesheet", args, kwargs);
  // The manager's task result is discarded; Python callers always get None unless the run raises.
  run(timesheets_of(self).write_timesheet(timesheet_argument(timesheet)));
  return none();
}

Ref get_timesheet(PyObject* self, PyObject* args, PyObject* kwargs) {
  auto [audience_id, date] = audience_and_date("get_timesheet", args, kwargs);
  auto timesheet = run(timesheets_of(self).get_timesheet(std::move(audience_id), date));
  // An empty optional means no timesheet exists for that audience and date, which Python sees as
  // None rather than an error.
  return timesheet ? wrap_timesheet(std::move(*timesheet)) : none();
}

Ref list_timesheets(PyObject* self, PyObject* args, PyObject* kwargs) {
  const auto date = optional_date_argument("list_timesheets", args, kwargs);
  return timesheet_list(run(timesheets_of(self).list_timesheets(date)));
}

Ref delete_timesheet(PyObject* self, PyObject* args, PyObject* kwargs) {
  auto [audience_id, date] = audience_and_date("delete_timesheet", args, kwargs);
  run(timesheets_of(self).delete_timesheet(std::move(audience_id), date));
  return none();
}

Ref audiences(PyObject* self) {
  const TimesheetManager& timesheets = timesheets_of(self);
  // Runs under the plugin lock because listing audiences goes through the workspace's plugin host.
  return python_list_of(run_with_plugins(timesheets, timesheets.audiences()));
}

Ref get_audience(PyObject* self, PyObject* args, PyObject* kwargs) {
  PyObject* id = single_argument("get_audience", "audience_id", args, kwargs);
  std::string audience_id = text_of(id, "argument 'audience_id'");
  const TimesheetManager& timesheets = timesheets_of(self);
  auto audience = run_with_plugins(timesheets, timesheets.get_audience(std::move(audience_id)));
  // A null audience becomes None, so an unknown id is not an error.
  return audience ? python_object_of(audience) : none();
}

Ref compile(PyObject* self, PyObject* args, PyObject* kwargs) {
  // Static because the parameter table never changes; both 'log' and 'plugin' are mandatory.
  static const Params<2> params{"compile", {"log", "plugin"}};
  const auto a = parse_args(params, args, kwargs);
  require_instance(a[0], log_type(), "log");
  // Only the log is type-checked; any object passed as plugin is wrapped as a PythonPlugin and
  // shared with the manager's compile task.
  auto plugin = std::make_shared<PythonPlugin>(Ref::borrow(a[1]));
  return wrap_timesheet(run(timesheets_of(self).compile(log_of(a[0]), std::move(plugin))));
}

Ref find_stale_timesheets(PyObject* self, PyObject* args, PyObject* kwargs) {
  const auto date = optional_date_argument("find_stale_timesheets", args, kwargs);
  return timesheet_list(run(timesheets_of(self).find_stale_timesheets(date)));
}

Ref find_failed_submissions(PyObject* self, PyObject* args, PyObject* kwargs) {
  const auto date = optional_date_argument("find_failed_submissions", args, kwargs);
  return timesheet_list(run(timesheets_of(self).find_failed_submissions(date)));
}

Ref sign_timesheet(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const Params<2> params{"sign_timesheet", {"timesheet", "signing_ids"}};
  const auto a = parse_args(params, args, kwargs);
  const Timesheet& timesheet = timesheet_argument(a[0]);
  // signing_ids must convert to a list of text; the timesheet the manager returns is wrapped as a
  // new Python object.
  std::vector<std::string> ids = to_text_list(a[1], "signing_ids");
  return wrap_timesheet(run(timesheets_of(self).sign_timesheet(timesheet, std::move(ids))));
}

Ref submit(PyObject* self, PyObject* args, PyObject* kwargs) {
  PyObject* timesheet = single_argument("submit", "timesheet", args, kwargs);
  const TimesheetManager& timesheets = timesheets_of(self);
  // Holds the plugin lock for the whole submission because the timesheet is sent through its
  // audience plugin.
  run_with_plugins(timesheets, timesheets.submit(timesheet_argument(timesheet)));
  return none();
}

// Appended by string-literal concatenation to the docstrings of the calls that look up the
// workspace; it is undefined again after the table.
#define WORKSPACE_CONTEXT "\n\nGets workspace context internally."

// Each docstring starts with 'name($self, ...)\n--\n\n', the form CPython reads as the text
// signature for help() and inspect.signature.
PyMethodDef methods[] = {
    method<write_timesheet>("write_timesheet",
                            "write_timesheet($self, timesheet)\n--\n\n"
                            "Write a timesheet to storage"),
    method<get_timesheet>("get_timesheet",
                          "get_timesheet($self, audience_id, date)\n--\n\n"
                          "Get a timesheet for a specific audience and date"),
    method<list_timesheets>("list_timesheets",
                            "list_timesheets($self, date=None)\n--\n\n"
                            "List all timesheets, optionally filtered by date"),
    method<delete_timesheet>("delete_timesheet",
                             "delete_timesheet($self, audience_id, date)\n--\n\n"
                             "Delete a timesheet for a specific audience and date"),
    method<audiences>("audiences", "audiences($self)\n--\n\n"
                                   "Get all audience plugin instances" WORKSPACE_CONTEXT),
    method<get_audience>("get_audience",
                         "get_audience($self, audience_id)\n--\n\n"
                         "Get a specific audience plugin by ID" WORKSPACE_CONTEXT),
    method<compile>("compile",
                    "compile($self, log, plugin)\n--\n\n"
                    "Compile a timesheet from a log using an audience plugin\n\n"
                    "This automatically calculates and stores the log hash in the timesheet "
                    "metadata." WORKSPACE_CONTEXT),
    method<find_stale_timesheets>(
        "find_stale_timesheets",
        "find_stale_timesheets($self, date=None)\n--\n\n"
        "Find timesheets that are stale (log has changed since compilation)" WORKSPACE_CONTEXT),
    method<find_failed_submissions>("find_failed_submissions",
                                    "find_failed_submissions($self, date=None)\n--\n\n"
                                    "Find timesheets with failed submissions"),
    method<sign_timesheet>("sign_timesheet",
                           "sign_timesheet($self, timesheet, signing_ids)\n--\n\n"
                           "Sign a timesheet with the given signing identities\n\n"
                           "Args:\n"
                           "    timesheet: The timesheet to sign\n"
                           "    signing_ids: The identities to sign with\n\n"
                           "Returns:\n"
                           "    The signed timesheet\n\n"
                           "Errors:\n"
                           "    Returns an error if no valid signing keys are found or if signing "
                           "fails" WORKSPACE_CONTEXT),
    method<submit>("submit",
                   "submit($self, timesheet)\n--\n\n"
                   "Submit a timesheet via its audience plugin" WORKSPACE_CONTEXT),
    end_of_methods(),
};

#undef WORKSPACE_CONTEXT

}  // namespace

PyTypeObject* timesheet_manager_type() {
  // Built once, on the first call, as a function-local static; later calls and every
  // wrap_timesheet_manager share this type object.
  static PyTypeObject* type = make_value_type<TimesheetManagerHandle>(
      "drev_core.managers", "TimesheetManager",
      {doc_slot("Python wrapper for TimesheetManager"), methods_slot(methods)});
  return type;
}

Ref wrap_timesheet_manager(std::shared_ptr<TimesheetManager> timesheets) {
  // Moves the shared pointer into a fresh handle, so each call creates a separate Python object
  // over the same manager.
  return wrap(timesheet_manager_type(), TimesheetManagerHandle{std::move(timesheets)});
}

}  // namespace drev::py
