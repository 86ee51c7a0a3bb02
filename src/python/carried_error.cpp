/*
 * Moves a Python exception between the interpreter's error indicator and a C++ object that owns
 * references to its type, value and traceback. take_current() empties the indicator into such an
 * object, restore() sets a copy back, and describe() renders it as text for core error values.
 * Copying and destruction adjust the reference counts under the interpreter lock.
 */
#include "python/carried_error.hpp"

#include "python/interpreter_lock.hpp"

namespace drev::py {

CarriedPythonError CarriedPythonError::take_current() {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  // Normalizing makes the value an exception instance. The traceback can then be attached to it,
  // and describe() can call str() on it.
  PyErr_NormalizeException(&type, &value, &traceback);
  // With the traceback stored on __traceback__, it survives where only the value is kept, as in
  // caused_by_current.
  if (traceback != nullptr && value != nullptr) PyException_SetTraceback(value, traceback);
  return CarriedPythonError(type, value, traceback);
}

CarriedPythonError CarriedPythonError::caused_by_current(PyObject* type,
                                                         const std::string& message) {
  PyObject* cause = nullptr;
  if (PyErr_Occurred()) {
    CarriedPythonError current = take_current();
    cause = current.value_;
    // `current` drops its references at the end of this block, so the value is increfed first to
    // outlive it.
    Py_XINCREF(cause);
  }
  PyObject* exception =
      PyObject_CallFunction(type, "s#", message.data(), static_cast<Py_ssize_t>(message.size()));
  // If building the new exception fails, that failure is carried instead and the cause is
  // released.
  if (exception == nullptr) {
    Py_XDECREF(cause);
    return take_current();
  }
  if (cause != nullptr) PyException_SetCause(exception, cause);  // steals `cause`
  // The carried object owns a reference to the type as well, which the destructor releases.
  Py_INCREF(type);
  return CarriedPythonError(type, exception, nullptr);
}

Error CarriedPythonError::error_from_current(std::string message) {
  auto carried = std::make_shared<const CarriedPythonError>(take_current());
  return Error(carried->describe()).context(std::move(message)).with_detail(std::move(carried));
}

CarriedPythonError::CarriedPythonError(const CarriedPythonError& other)
    : type_(other.type_), value_(other.value_), traceback_(other.traceback_) {
  InterpreterLock lock;
  Py_XINCREF(type_);
  Py_XINCREF(value_);
  Py_XINCREF(traceback_);
}

CarriedPythonError::~CarriedPythonError() {
  if (!Py_IsInitialized()) return;  // at exit: leak rather than touch a dead interpreter
  InterpreterLock lock;
  Py_XDECREF(type_);
  Py_XDECREF(value_);
  Py_XDECREF(traceback_);
}

std::string CarriedPythonError::describe() const {
  // A null type, as an empty indicator yields, is shown as "Error".
  std::string text = type_ != nullptr ? reinterpret_cast<PyTypeObject*>(type_)->tp_name : "Error";
  if (value_ == nullptr) return text;
  Ref shown = Ref::steal(PyObject_Str(value_));
  // Every character counts, a NUL or a lone surrogate (shown escaped) too.
  Ref encoded = shown ? Ref::steal(PyUnicode_AsEncodedString(shown.get(), "utf-8",
                                                             "backslashreplace"))
                      : Ref();
  if (!encoded) {
    PyErr_Clear();  // the type name is all there is to give
    return text;
  }
  const std::string_view message(PyBytes_AS_STRING(encoded.get()),
                                 static_cast<size_t>(PyBytes_GET_SIZE(encoded.get())));
  // An empty str() leaves just the type name, for example "KeyError" rather than "KeyError: ".
  if (!message.empty()) text.append(": ").append(message);
  return text;
}

void CarriedPythonError::restore() const {
  // PyErr_Restore steals one reference to each object, so these increfs keep this object's own
  // references intact and let restore() be called again. No lock is taken here, so the caller must
  // already hold it.
  Py_XINCREF(type_);
  Py_XINCREF(value_);
  Py_XINCREF(traceback_);
  PyErr_Restore(type_, value_, traceback_);
}

}  // namespace drev::py
