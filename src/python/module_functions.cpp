/*
 * Module-level functions and the helper that installs them. add_function binds a static
 * PyMethodDef with PyCFunction_NewEx, with no bound self and the module's name as the function's
 * __module__, then stores the function on the module under ml_name. The add_* entry points each
 * install one definition this way.
 */
#include "python/module_functions.hpp"

#include "build_info.hpp"

namespace drev::py {

namespace {

Ref hello_world(PyObject*) { return str("Hello from drev!"); }

// Joins the build facts as "version (branch revision-dirty, timestamp)". For example, version
// "1.2", branch "main", revision "abc" and timestamp "T" give "1.2 (main abc-dirty, T)". The
// "-dirty" suffix is added whatever the revision.
Ref version(PyObject*) {
  return str(std::string(build_info::package_version) + " (" + build_info::branch + " " +
             build_info::revision + "-dirty, " + build_info::timestamp + ")");
}

// These definitions live at namespace scope, so they outlive the module, as add_function requires.
PyMethodDef hello_world_def = method<hello_world>("hello_world", "hello_world()\n--\n\n");
PyMethodDef version_def = method<version>("version", "version()\n--\n\n");

}  // namespace

void add_function(PyObject* module, PyMethodDef* def) {
  // The module's own name object becomes the function's __module__; failure to read it throws
  // through check.
  Ref name = check(PyModule_GetNameObject(module));
  Ref function = check(PyCFunction_NewEx(def, nullptr, name.get()));
  add_to_module(module, def->ml_name, function.get());
}

void add_hello_world(PyObject* module) { add_function(module, &hello_world_def); }
void add_version(PyObject* module) { add_function(module, &version_def); }

}  // namespace drev::py
