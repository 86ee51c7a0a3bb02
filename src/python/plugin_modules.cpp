/*
 * Runs plugin files as fresh modules through importlib and decides which values in them are
 * concrete plugin classes. The helpers turn failing C API calls into PythonError with the Python
 * exception left set. import_plugin_bases supplies the two base classes that is_plugin_class tests
 * against.
 */
#include "python/plugin_modules.hpp"

#include "core/base/text.hpp"
#include "core/base/utf8.hpp"

namespace drev::py {

namespace {

// A missing attribute throws PythonError with AttributeError set.
Ref attribute(PyObject* object, const char* name) {
  return check(PyObject_GetAttrString(object, name));
}

Ref import(const char* name) { return check(PyImport_ImportModule(name)); }

// hasattr() that lets errors other than AttributeError through.
bool has_attribute(PyObject* object, const char* name) {
  if (Ref::steal(PyObject_GetAttrString(object, name))) return true;
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw PythonError{};
  PyErr_Clear();
  return false;
}

// PyObject_IsSubclass returns -1 when it raises, for example when `value` is not a class. Skip
// clears that error and answers false; Raise leaves it set and throws.
bool is_subclass(PyObject* value, PyObject* base, SubclassErrors errors) {
  const int result = PyObject_IsSubclass(value, base);
  if (result >= 0) return result == 1;
  if (errors == SubclassErrors::Raise) throw PythonError{};
  PyErr_Clear();
  return false;
}

// Asks inspect.isabstract and takes the truth value of its answer; errors from either step
// propagate.
bool is_abstract(PyObject* value) {
  Ref inspect = import("inspect");
  Ref answer = check(PyObject_CallMethodOneArg(inspect.get(), str("isabstract").get(), value));
  return check_status(PyObject_IsTrue(answer.get())) == 1;
}

}  // namespace

PluginBases import_plugin_bases() {
  Ref module = import("drev_core.plugins");
  return {attribute(module.get(), "PlanSource"), attribute(module.get(), "Audience")};
}

Ref run_plugin_file(const std::string& name, const Path& file) {
  // A path that is not valid UTF-8 cannot become a str, so the file is skipped with a null result,
  // just as when no spec is made.
  if (!is_valid_utf8(file.native())) return {};
  Ref util = import("importlib.util");
  Ref spec = check(PyObject_CallMethodObjArgs(util.get(), str("spec_from_file_location").get(),
                                              str(name).get(), str(file.native()).get(),
                                              nullptr));
  if (spec.get() == Py_None) return {};
  Ref module =
      check(PyObject_CallMethodOneArg(util.get(), str("module_from_spec").get(), spec.get()));
  Ref loader = attribute(spec.get(), "loader");
  // This runs the file's own code; any exception it raises propagates as PythonError.
  check(PyObject_CallMethodOneArg(loader.get(), str("exec_module").get(), module.get()));
  return module;
}

Ref module_namespace(PyObject* module) {
  Ref names = attribute(module, "__dict__");
  if (!PyDict_Check(names.get())) {
    raise(PyExc_TypeError, cat("module __dict__ must be a dict, got ", type_name(names.get())));
  }
  return names;
}

bool is_plugin_class(PyObject* value, const PluginBases& bases, SubclassErrors errors) {
  // Values without __bases__, such as functions or instances, are rejected before issubclass could
  // fail on them.
  if (!has_attribute(value, "__bases__")) return false;
  const bool plan_source = is_subclass(value, bases.plan_source.get(), errors);
  const bool audience = is_subclass(value, bases.audience.get(), errors);
  // Both subclass checks always run, so under Raise an error from either one propagates before the
  // abstract check.
  return (plan_source || audience) && !is_abstract(value);
}

}  // namespace drev::py
