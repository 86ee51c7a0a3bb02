// drev_core._restore: rebuilds a record from the state its __reduce__ gave.

#include <string_view>

#include "core/base/text.hpp"
#include "python/carried_error.hpp"
#include "python/module_functions.hpp"
#include "python/pickling.hpp"

namespace drev::py {

namespace {

struct Kind {
  std::string_view name;
  Ref (*restore)(const StateReader& state);
};

constexpr Kind kKinds[] = {
    {"Session", restore_session},
    {"Log", restore_log},
    {"Plan", restore_plan},
    {"TimesheetMeta", restore_timesheet_meta},
    {"Timesheet", restore_timesheet},
    {"Config", restore_config},
    {"Role", restore_role},
    {"Filter", restore_filter},
};

bool is_state_fault() {
  return PyErr_ExceptionMatches(PyExc_TypeError) || PyErr_ExceptionMatches(PyExc_ValueError) ||
         PyErr_ExceptionMatches(PyExc_OverflowError);
}

// A bad state raises one kind of error, whatever the field at fault; the
// first fault found stays reachable as its __cause__.
[[noreturn]] void raise_bad_state(std::string_view kind) {
  const CarriedPythonError fault = CarriedPythonError::take_current();
  Ref reason = check(PyObject_Str(fault.exception()));
  const std::string message =
      cat("Cannot restore ", kind, " from its state: ", text_of(reason.get(), "reason"));
  fault.restore();
  CarriedPythonError::caused_by_current(PyExc_ValueError, message).restore();
  throw PythonError{};
}

Ref restore(PyObject*, PyObject* args, PyObject* kwargs) {
  static const Params<2> params{"_restore", {"kind", "state"}};
  const auto a = parse_args(params, args, kwargs);
  const std::string kind = text_of(a[0], "argument 'kind'");
  for (const Kind& known : kKinds) {
    if (known.name != kind) continue;
    try {
      return known.restore(StateReader(a[1]));
    } catch (const PythonError&) {
      if (!is_state_fault()) throw;
      raise_bad_state(kind);
    }
  }
  raise(PyExc_ValueError, cat("Cannot restore ", debug_quoted(kind), ": no such record"));
}

PyMethodDef restore_def = method<restore>(
    "_restore", "_restore(kind, state)\n--\n\nA record rebuilt from the state of its __reduce__.");

// Named as a function of the package, so that pickles refer to
// drev_core._restore, which `import drev_core` provides.
PyObject* restore_function() {
  static PyObject* function = [] {
    Ref package = str("drev_core");
    return check(PyCFunction_NewEx(&restore_def, nullptr, package.get())).release();
  }();
  return function;
}

}  // namespace

Ref reduce_to(const char* kind, std::initializer_list<StateField> fields) {
  Ref state = check(PyDict_New());
  for (const StateField& field : fields) set_item(state.get(), field.key, field.value);
  Ref name = str(kind);
  Ref args = check(PyTuple_Pack(2, name.get(), state.get()));
  return check(PyTuple_Pack(2, restore_function(), args.get()));
}

void add_restore(PyObject* module) { add_to_module(module, "_restore", restore_function()); }

}  // namespace drev::py
