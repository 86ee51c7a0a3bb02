/*
 * Defines the Python Workspace class of drev_core. Constructing one opens a workspace, either from
 * its default location or over a Python storage object, and stores it with a separately locked
 * copy of its plugin manager. Methods expose the clock, config and storage, plus parsing of
 * natural-language dates relative to the workspace's clock and timezone. Properties hand out the
 * managers: plans and logs receive the shared workspace pointer, while timesheets and identities
 * receive only their managers. The plugins property returns this object's own plugin copy rather
 * than the workspace's.
 */
#include "core/workspace/workspace.hpp"

#include "core/base/text.hpp"
#include "core/query/natural_dates.hpp"
#include "python/classes.hpp"
#include "python/config.hpp"
#include "python/convert.hpp"
#include "python/exceptions.hpp"
#include "python/identity_manager.hpp"
#include "python/log_manager.hpp"
#include "python/plan_manager.hpp"
#include "python/plugin_manager.hpp"
#include "python/runtime_bridge.hpp"
#include "python/storage.hpp"
#include "python/timesheet_manager.hpp"

namespace drev::py {

namespace {

// The Python object keeps its own locked copy of the plugin manager; the copy
// shares the storage and the cache of loaded plugins with the workspace's.
struct WorkspaceObject {
  // Shared ownership keeps the workspace alive while this object exists and lets the plan and log
  // wrappers share it.
  std::shared_ptr<Workspace> workspace;
  // Created per Python object in workspace_new; every access to the plugins property returns this
  // same instance.
  std::shared_ptr<LockedPluginHost> plugins;
};

const Workspace& self_of(PyObject* self) { return *value_of<WorkspaceObject>(self).workspace; }

std::shared_ptr<PluginHost> plugin_manager_over(std::shared_ptr<Storage> storage) {
  // The factory Workspace::open and Workspace::with_storage use to build a plugin manager over the
  // storage they have.
  return std::make_shared<PluginManager>(std::move(storage));
}

// A copy of the workspace's plugin manager behind a lock of its own.
std::shared_ptr<LockedPluginHost> plugins_copy(const Workspace& workspace) {
  const std::shared_ptr<LockedPluginHost>& locked = workspace.plugins();
  auto copy = std::make_shared<LockedPluginHost>();
  // Holds the original's lock while copying so the copy never sees a half-made change; the copy
  // gets a new lock of its own.
  PluginHostLock lock(locked->lock);
  // dynamic_cast on a reference throws std::bad_cast if the host is not a PluginManager.
  copy->host = std::make_shared<PluginManager>(dynamic_cast<PluginManager&>(*locked->host));
  return copy;
}

Ref workspace_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  static const Params<1> params{"Workspace", {"storage"}, 0};
  const auto a = parse_args(params, args, kwargs);
  // An omitted argument and an explicit None both open the workspace from its default location.
  const bool custom = a[0] != nullptr && a[0] != Py_None;
  auto opened = custom ? complete_file_operation(Workspace::with_storage(
                             python_backed_storage(a[0]), plugin_manager_over))
                       : complete_file_operation(Workspace::open(plugin_manager_over));
  if (!opened) {
    const std::string& message = opened.error().message();
    // Picks the exception class by matching the error message text, so a change to that wording in
    // the core would turn this case into a plain RuntimeError.
    const bool missing_ledger = message.find("No drev directory found") != std::string::npos;
    raise_error(missing_ledger ? uninitialized_ledger_error() : PyExc_RuntimeError, opened.error());
  }
  // The plugin copy is taken from the opened workspace before its pointer is moved into the Python
  // object.
  std::shared_ptr<LockedPluginHost> plugins = plugins_copy(**opened);
  return wrap(type, WorkspaceObject{std::move(*opened), std::move(plugins)});
}

Ref now(PyObject* self) { return from_zoned(self_of(self).now()); }
Ref today(PyObject* self) { return from_date(self_of(self).today()); }
Ref timezone(PyObject* self) { return from_zone(self_of(self).config().timezone); }
Ref config(PyObject* self) { return wrap_config(self_of(self).config()); }
Ref storage(PyObject* self) { return wrap_storage(self_of(self).storage()); }

// The message of a date-input failure, raised as ValueError.
template <class T>
T value_or_raise(DateParseResult<T> result) {
  // Raises ValueError carrying the parser's own message; otherwise moves the value out of the
  // result.
  if (!result) raise(PyExc_ValueError, result.error().message());
  return std::move(*result);
}

Ref parse_date(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const Params<1> params{"parse_natural_date", {"date_str"}};
  const auto a = parse_args(params, args, kwargs);
  // None is accepted here and passed on to the parser.
  const OptionalText text = to_optional_text(a[0], "date_str");
  const Workspace& workspace = self_of(self);
  return from_date(value_or_raise(
      parse_natural_date(text, workspace.today(), workspace.config().timezone)));
}

Ref parse_datetime(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const Params<1> params{"parse_natural_datetime", {"datetime_str"}};
  const auto a = parse_args(params, args, kwargs);
  const OptionalText text = to_optional_text(a[0], "datetime_str");
  const Workspace& workspace = self_of(self);
  // Reading the clock once keeps the date bound and the reference time from straddling midnight
  // between two reads.
  const ZonedDateTime now = workspace.now();
  return from_zoned(value_or_raise(parse_natural_datetime(text, now.local_date(), now)));
}

Ref plans(PyObject* self) {
  const std::shared_ptr<Workspace>& workspace = value_of<WorkspaceObject>(self).workspace;
  // The plan manager wrapper gets the workspace pointer too, so it keeps the workspace alive.
  return wrap_plan_manager(workspace->plans(), workspace);
}

Ref logs(PyObject* self) { return wrap_log_manager(value_of<WorkspaceObject>(self).workspace); }

// Only the manager is handed on; that wrapper does not keep the workspace alive.
Ref timesheets(PyObject* self) { return wrap_timesheet_manager(self_of(self).timesheets()); }

Ref identities(PyObject* self) {
  return wrap_identity_manager(self_of(self).identities());
}

Ref plugins(PyObject* self) { return wrap_plugin_manager(value_of<WorkspaceObject>(self).plugins); }

Ref workspace_repr(PyObject* self) {
  // Shows only the configured timezone name, e.g. Workspace(timezone=Europe/Berlin).
  return str(cat("Workspace(timezone=", self_of(self).config().timezone.name(), ")"));
}

PyMethodDef methods[] = {
    method<now>("now", "now($self)\n--\n\nGet the current time in the configured timezone"),
    method<today>("today", "today($self)\n--\n\nGet today's date"),
    method<timezone>("timezone", "timezone($self)\n--\n\nGet the configured timezone"),
    method<config>("config", "config($self)\n--\n\nGet the config"),
    method<storage>("storage", "storage($self)\n--\n\nGet the storage object"),
    method<parse_date>("parse_natural_date",
                       "parse_natural_date($self, date_str)\n--\n\n"
                       "Parse a natural language date string relative to today\n\n"
                       "Supports:\n"
                       "- ISO dates: 2025-08-03\n"
                       "- Relative dates: yesterday, last monday, today\n"
                       "- Month names: April 1\n"
                       "- Intervals: 2 days ago\n\n"
                       "None returns today's date.\n\n"
                       "Returns a Python date object."),
    method<parse_datetime>("parse_natural_datetime",
                           "parse_natural_datetime($self, datetime_str)\n--\n\n"
                           "Parse a natural language datetime string, restricted to today's "
                           "date\n\n"
                           "Meant for times on today's date: it prevents accidental backdating "
                           "or future dating.\n\n"
                           "Supports:\n"
                           "- Times: 09:30, 14:30, 3pm, midnight\n"
                           "- Relative times: 2 hours ago, 30 minutes ago\n"
                           "- The keyword: now\n\n"
                           "None returns the current time.\n\n"
                           "Raises ValueError if the result is not on today's date."),
    end_of_methods(),
};

PyGetSetDef properties[] = {
    property<plans>("plans", "Get the PlanManager"),
    property<logs>("logs", "Get the LogManager"),
    property<timesheets>("timesheets", "Get the TimesheetManager"),
    property<identities>("identities", "Get the IdentityManager"),
    property<plugins>("plugins", "Get the PluginManager"),
    end_of_properties(),
};

}  // namespace

PyTypeObject* workspace_type() {
  // Built once on first use and shared by every Workspace object; the properties table provides
  // the manager accessors.
  static PyTypeObject* type = make_value_type<WorkspaceObject>(
      "drev_core", "Workspace",
      {doc_slot("Workspace(storage=None)\n--\n\n"), new_slot<workspace_new>(),
       repr_slot<workspace_repr>(), methods_slot(methods), properties_slot(properties)});
  return type;
}

}  // namespace drev::py
