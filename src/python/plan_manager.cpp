/*
 * Exposes the core PlanManager to Python as the drev_core.managers.PlanManager type, each object
 * holding a PlanManagerHandle. Every method parses its arguments, starts the matching coroutine on
 * the shared core manager, blocks on it through run, and turns the answer into Python values with
 * the helpers from plan_manager_dicts and text_collections. A manager built from Python with only
 * a storage has a null workspace. Only one built by wrap_plan_manager with a workspace can answer
 * remotes.
 */
#include "python/plan_manager.hpp"

#include "core/base/text.hpp"
#include "python/convert.hpp"
#include "python/plan.hpp"
#include "python/plan_manager_dicts.hpp"
#include "python/plugin_manager.hpp"
#include "python/runtime_bridge.hpp"
#include "python/storage.hpp"
#include "python/text_collections.hpp"

namespace drev::py {

namespace {

// The value held inside each Python PlanManager. The shared pointers keep the core manager and the
// workspace alive for as long as this object holds them.
struct PlanManagerHandle {
  std::shared_ptr<PlanManager> plans;
  std::shared_ptr<const Workspace> workspace;  // null for a manager made by the constructor
};

// The core manager behind a Python PlanManager. Every method except remotes reaches the core
// through this.
const PlanManager& plans_of(PyObject* self) { return *value_of<PlanManagerHandle>(self).plans; }

// Waits for the coroutine to finish on the shared runtime and returns its value. RuntimeError is
// the exception type the runtime bridge is given for a failed result.
template <class T>
T run(Task<T> operation) {
  return run_on_shared_runtime(std::move(operation), PyExc_RuntimeError);
}

// An empty optional becomes None. A present plan becomes a new Python Plan wrapping it.
Ref optional_plan(const std::optional<Plan>& plan) { return plan ? wrap_plan(*plan) : none(); }

// The Python constructor. It adapts the given storage object through python_backed_storage and
// builds a fresh PlanManager over it. It leaves the workspace null, so remotes raises on objects
// made this way.
Ref plan_manager_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  // Static, so the parameter spec is built once and reused by every call.
  static const Params<1> params{"PlanManager", {"storage"}};
  PyObject* storage = parse_args(params, args, kwargs)[0];
  return wrap(type, PlanManagerHandle{std::make_shared<PlanManager>(python_backed_storage(storage)),
                                      nullptr});
}

Ref get_plans(PyObject* self, PyObject* args, PyObject* kwargs) {
  const Date date = date_argument("get_plans", args, kwargs);
  // plan_dict_of keys the result by each plan's source name.
  return plan_dict_of(run(plans_of(self).get_plans(date)));
}

using VocabularyQuery = Task<std::vector<std::string>> (PlanManager::*)(Date) const;

// Names kept as constexpr arrays with linkage so they can be passed as the const char* template
// argument of vocabulary, which a string literal cannot be.
constexpr char kGetRoles[] = "get_roles";
constexpr char kGetImpacts[] = "get_impacts";
constexpr char kGetModes[] = "get_modes";
constexpr char kGetSubjects[] = "get_subjects";

// One body serves get_roles, get_impacts, get_modes and get_subjects. Query picks the core member
// coroutine and Name is the method name passed to date_argument.
template <VocabularyQuery Query, const char* Name>
Ref vocabulary(PyObject* self, PyObject* args, PyObject* kwargs) {
  const Date date = date_argument(Name, args, kwargs);
  // Calls the chosen member function through the pointer-to-member on the shared manager.
  return str_list(run((plans_of(self).*Query)(date)));
}

Ref get_trackers(PyObject* self, PyObject* args, PyObject* kwargs) {
  const Date date = date_argument("get_trackers", args, kwargs);
  return str_dict(run(plans_of(self).get_trackers(date)));
}

Ref get_plan_by_tracker_id(PyObject* self, PyObject* args, PyObject* kwargs) {
  // Two parameters, so the date is parsed here with to_date_argument rather than through
  // date_argument as in the single-date methods.
  static const Params<2> params{"get_plan_by_tracker_id", {"tracker_id", "date"}};
  const auto a = parse_args(params, args, kwargs);
  // text_of names the argument in its error message when the value is not text.
  std::string tracker_id = text_of(a[0], "argument 'tracker_id'");
  const Date date = to_date_argument(a[1], "date");
  return optional_plan(run(plans_of(self).get_plan_by_tracker_id(std::move(tracker_id), date)));
}

Ref get_local_plan(PyObject* self, PyObject* args, PyObject* kwargs) {
  const Date date = date_argument("get_local_plan", args, kwargs);
  return optional_plan(run(plans_of(self).get_local_plan(date)));
}

Ref get_local_plan_or_create(PyObject* self, PyObject* args, PyObject* kwargs) {
  const Date date = date_argument("get_local_plan_or_create", args, kwargs);
  // Unlike get_local_plan, this always yields a Plan, never None.
  return wrap_plan(run(plans_of(self).get_local_plan_or_create(date)));
}

Ref write_plan(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const Params<1> params{"write_plan", {"plan"}};
  PyObject* plan = parse_args(params, args, kwargs)[0];
  // Checks that the object is a Plan before plan_of reads its contents.
  require_instance(plan, plan_type(), "plan");
  run(plans_of(self).write_plan(plan_of(plan)));
  // Returns None only once the write has finished; a failed write raises through run instead.
  return none();
}

Ref remotes(PyObject* self) {
  // Reads the workspace directly, since plans_of only gives the core manager.
  const auto& workspace = value_of<PlanManagerHandle>(self).workspace;
  // Null for every manager made by plan_manager_new, so this raise is the normal outcome there.
  if (!workspace) {
    raise(PyExc_RuntimeError, "PlanManager has no workspace reference. This should not happen.");
  }
  // Holding the shared pointer keeps the host and its mutex alive while the lock below is taken.
  const std::shared_ptr<LockedPluginHost> plugins = workspace->plugins();
  // Held until the function returns, so the host is used by one operation at a time. It refuses a
  // nested call from this same thread instead of waiting.
  PluginHostLock lock(plugins->lock);
  if (!plugins->host) raise(PyExc_RuntimeError, "The workspace has no plugin manager");
  // python_list_of raises RuntimeError if any returned instance is not a PythonPlugin.
  return python_list_of(run(PlanManager::remotes(*plugins->host)));
}

Ref replace_field_in_all_plans(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const Params<3> params{"replace_field_in_all_plans", {"field", "old_value", "new_value"}};
  const auto a = parse_args(params, args, kwargs);
  std::string field = text_of(a[0], "argument 'field'");
  std::string old_value = text_of(a[1], "argument 'old_value'");
  std::string new_value = text_of(a[2], "argument 'new_value'");
  const std::size_t written = run(plans_of(self).replace_field_in_all_plans(
      std::move(field), std::move(old_value), std::move(new_value)));
  // The core count is a size_t; it is cast to long long for integer.
  return integer(static_cast<long long>(written));
}

Ref get_session_hints(PyObject* self, PyObject* args, PyObject* kwargs) {
  const Date date = date_argument("get_session_hints", args, kwargs);
  return hint_list(run(plans_of(self).get_session_hints(date)));
}

Ref get_tracker_mappings(PyObject* self, PyObject* args, PyObject* kwargs) {
  const Date date = date_argument("get_tracker_mappings", args, kwargs);
  return mapping_list(run(plans_of(self).get_tracker_mappings(date)));
}

Ref get_start_data(PyObject* self, PyObject* args, PyObject* kwargs) {
  const Date date = date_argument("get_start_data", args, kwargs);
  return start_data_dict(run(plans_of(self).get_start_data(date)));
}

Ref get_field_usage_stats(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const Params<1> params{"get_field_usage_stats", {"field"}};
  std::string field = text_of(parse_args(params, args, kwargs)[0], "argument 'field'");
  // Counts come back as a dict of field value to count, in the map's key order.
  return count_dict(run(plans_of(self).get_field_usage_stats(std::move(field))));
}

// The Python method table. The "name($self, ...)\n--\n\n" prefix of each docstring is the CPython
// convention that supplies __text_signature__ for inspect. end_of_methods adds the closing
// sentinel entry that CPython requires.
PyMethodDef methods[] = {
    method<get_plans>("get_plans",
                      "get_plans($self, date)\n--\n\n"
                      "Get all plans valid for a given date\n\n"
                      "Returns: dict[str, Plan] - mapping of source names to Plans"),
    method<vocabulary<&PlanManager::get_roles, kGetRoles>>(
        "get_roles",
        "get_roles($self, date)\n--\n\n"
        "Get all roles from plans valid for a given date\n\nReturns: list[str]"),
    method<vocabulary<&PlanManager::get_impacts, kGetImpacts>>(
        "get_impacts",
        "get_impacts($self, date)\n--\n\n"
        "Get all impacts from plans valid for a given date\n\nReturns: list[str]"),
    method<vocabulary<&PlanManager::get_modes, kGetModes>>(
        "get_modes",
        "get_modes($self, date)\n--\n\n"
        "Get all modes from plans valid for a given date\n\nReturns: list[str]"),
    method<vocabulary<&PlanManager::get_subjects, kGetSubjects>>(
        "get_subjects",
        "get_subjects($self, date)\n--\n\n"
        "Get all subjects from plans valid for a given date\n\nReturns: list[str]"),
    method<get_trackers>("get_trackers",
                         "get_trackers($self, date)\n--\n\n"
                         "Get all trackers from plans valid for a given date\n\n"
                         "Returns: dict[str, str] - mapping of tracker IDs to names"),
    method<get_plan_by_tracker_id>("get_plan_by_tracker_id",
                                   "get_plan_by_tracker_id($self, tracker_id, date)\n--\n\n"
                                   "Get the plan containing a specific tracker ID\n\n"
                                   "Returns: Plan or None if tracker not found"),
    method<get_local_plan>(
        "get_local_plan",
        "get_local_plan($self, date)\n--\n\n"
        "Get the local plan for a given date (returns None if it doesn't exist)\n\n"
        "Returns: Plan or None"),
    method<get_local_plan_or_create>(
        "get_local_plan_or_create",
        "get_local_plan_or_create($self, date)\n--\n\n"
        "Get the local plan for a given date (creates empty one if it doesn't exist)\n\n"
        "Returns: Plan"),
    method<write_plan>("write_plan", "write_plan($self, plan)\n--\n\nWrite a plan to storage"),
    method<remotes>("remotes",
                    "remotes($self)\n--\n\n"
                    "Get plan remote plugin instances\n\n"
                    "Delegates to the core plan manager's remotes operation, which makes one\n"
                    "instance per remote configuration through the workspace's plugin manager."),
    method<replace_field_in_all_plans>(
        "replace_field_in_all_plans",
        "replace_field_in_all_plans($self, field, old_value, new_value)\n--\n\n"
        "Replace a field value across all plans\n\nReturns number of plans updated"),
    method<get_session_hints>(
        "get_session_hints",
        "get_session_hints($self, date)\n--\n\n"
        "Get session hints from plans valid for a given date\n\n"
        "Returns: list[dict] with keys: title, role, subject, impact, mode (Optional[str]),\n"
        "trackers (list[str])"),
    method<get_tracker_mappings>(
        "get_tracker_mappings",
        "get_tracker_mappings($self, date)\n--\n\n"
        "Get tracker mappings for plans valid for a given date\n\n"
        "Returns: list[dict] with keys: tracker_id, tracker_name, hint_title, role, subject, "
        "impact, mode\n"
        "Fields role/subject/impact/mode are None when not constrained by the mapping."),
    method<get_start_data>(
        "get_start_data",
        "get_start_data($self, date)\n--\n\n"
        "Get all plan-derived data needed at session start time in a single call.\n\n"
        "Returns a dict with keys: roles, impacts, modes, subjects, trackers,\n"
        "hints (list[dict]), tracker_mappings (list[dict])"),
    method<get_field_usage_stats>("get_field_usage_stats",
                                  "get_field_usage_stats($self, field)\n--\n\n"
                                  "Get usage statistics for a field across all plans\n\n"
                                  "Returns dict of field value -> count"),
    end_of_methods(),
};

}  // namespace

// Built once on first call through the static local. Both plan_manager_new and wrap_plan_manager
// create objects of this single type.
PyTypeObject* plan_manager_type() {
  static PyTypeObject* type = make_value_type<PlanManagerHandle>(
      "drev_core.managers", "PlanManager",
      {doc_slot("PlanManager(storage)\n--\n\nPython wrapper for PlanManager"),
       new_slot<plan_manager_new>(), methods_slot(methods)});
  return type;
}

Ref wrap_plan_manager(std::shared_ptr<PlanManager> plans,
                      std::shared_ptr<const Workspace> workspace) {
  // Unlike the Python constructor, this can attach a workspace, which is what makes remotes
  // usable.
  return wrap(plan_manager_type(), PlanManagerHandle{std::move(plans), std::move(workspace)});
}

}  // namespace drev::py
