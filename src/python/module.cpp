// The extension's entry point: creates the module, its two submodules and
// registers every class and function in a fixed order.

#include "python/classes.hpp"
#include "python/exceptions.hpp"
#include "python/module_functions.hpp"

namespace drev::py {

namespace {

// An m_size of -1 declares a module that keeps its state in globals rather than per-module state;
// the module docstring is empty.
PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "drev_core", "", -1, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// The attribute name is the type's tp_name exactly as the type was created, so the name a type was
// made with decides how it is reached on the module.
void add_type(PyObject* module, PyTypeObject* type) {
  add_to_module(module, type->tp_name, reinterpret_cast<PyObject*>(type));
}

// A plain module object; it is attached as an attribute, never entered in sys.modules.
Ref submodule(const char* name) { return check(PyModule_New(name)); }

void attach(PyObject* parent, const char* name, const Ref& module) {
  add_to_module(parent, name, module.get());
}

// Every step goes through check or add_to_module and throws on failure. If a step fails, the
// partly built module held by `module` is dropped and no module is returned.
Ref create_module() {
  Ref module = check(PyModule_Create(&module_def));
  PyObject* top = module.get();
  add_hello_world(top);
  add_version(top);

  // The models submodule gathers the value record types; it is filled first and then attached to
  // the top module as "models".
  Ref models = submodule("models");
  add_type(models.get(), config_type());
  add_type(models.get(), role_type());
  add_type(models.get(), session_type());
  add_type(models.get(), log_type());
  add_type(models.get(), plan_type());
  add_type(models.get(), timesheet_meta_type());
  add_type(models.get(), timesheet_type());
  add_type(models.get(), submittable_timesheet_type());
  add_type(models.get(), toy_type());
  attach(top, "models", models);

  // The managers submodule is built the same way for the manager classes.
  Ref managers = submodule("managers");
  add_type(managers.get(), identity_manager_type());
  add_type(managers.get(), log_manager_type());
  add_type(managers.get(), plan_manager_type());
  add_type(managers.get(), plugin_manager_type());
  add_type(managers.get(), timesheet_manager_type());
  attach(top, "managers", managers);

  add_type(top, workspace_type());
  add_type(top, file_system_storage_type());
  add_type(top, storage_type());

  add_type(top, filter_type());
  add_query_sessions(top);
  add_log_file_readers(top);
  add_restore(top);

  add_start_watching(top);
  add_type(top, drev_event_type());
  add_type(top, event_stream_type());

  // The exception class is placed on the top module so Python code can catch it as
  // drev_core.UninitializedLedgerError.
  add_to_module(top, "UninitializedLedgerError", uninitialized_ledger_error());
  return module;
}

}  // namespace

}  // namespace drev::py

PyMODINIT_FUNC PyInit_drev_core() {
  // create_module signals failure by throwing, so it runs inside guarded to give the import hook a
  // plain return.
  return drev::py::guarded([] { return drev::py::create_module(); });
}
