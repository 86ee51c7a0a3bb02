/*
 * Creates each of the two module exception types on its first call and returns that same type
 * object on every later call. UninitializedLedgerError derives from Exception, and FatalError
 * derives from BaseException.
 */
#include "python/exceptions.hpp"

namespace drev::py {

PyObject* uninitialized_ledger_error() {
  static PyObject* type = nullptr;
  // The static is filled once. If creation fails, Py_FatalError ends the process, so a caller
  // never receives null.
  if (type == nullptr) {
    type = PyErr_NewExceptionWithDoc(
        "drev_core.UninitializedLedgerError",
        "Raised when attempting to use a drev ledger that has not been initialized.",
        PyExc_Exception, nullptr);
    if (type == nullptr) Py_FatalError("Failed to initialize new exception type.");
  }
  return type;
}

PyObject* fatal_error() {
  static PyObject* type = nullptr;
  if (type == nullptr) {
    type = PyErr_NewExceptionWithDoc(
        "drev_core.FatalError",
        "An internal failure the library cannot recover from (for example an async runtime "
        "that cannot be created).",
        PyExc_BaseException, nullptr);
    if (type == nullptr) Py_FatalError("Failed to initialize new exception type.");
  }
  return type;
}

}  // namespace drev::py
