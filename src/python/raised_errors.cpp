#include "python/raised_errors.hpp"

#include "core/base/text.hpp"
#include "python/carried_error.hpp"

namespace drev::py {

namespace {

Ref text(std::string_view message) {
  // The whole message, even past a NUL byte that a path may hold.
  return check(PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()),
                                    "replace"));
}

// Each message of the chain that the one above it does not end with (the
// first is below `message`): a wrapper's text such as "Failed to ...: " +
// reason already shows that reason.
void add_reasons(PyObject* exception, std::string_view message, const Error& error) {
  Ref add_note = text("add_note");
  std::string_view above = message;
  for (const std::string& inner : error.messages()) {
    if (!above.ends_with(inner)) {
      Ref note = text(cat("Caused by: ", inner));
      check(PyObject_CallMethodOneArg(exception, add_note.get(), note.get()));
    }
    above = inner;
  }
}

}  // namespace

void raise_error(PyObject* type, const Error& error) { raise_error(type, "", error); }

void raise_error(PyObject* type, std::string_view prefix, const Error& error) {
  const std::string message = cat(prefix, error.message());
  const auto* carried = dynamic_cast<const CarriedPythonError*>(error.detail().get());
  PyObject* cause = carried != nullptr ? carried->exception() : nullptr;
  // An interrupt or an exit asked for inside a plugin or a storage goes on
  // as it is: a caller must be able to stop the program.
  if (cause != nullptr &&
      !PyObject_TypeCheck(cause, reinterpret_cast<PyTypeObject*>(PyExc_Exception))) {
    carried->restore();
    throw PythonError{};
  }
  Ref exception = check(PyObject_CallOneArg(type, text(message).get()));
  add_reasons(exception.get(), message, error);
  if (cause != nullptr) PyException_SetCause(exception.get(), Py_NewRef(cause));
  PyErr_SetObject(type, exception.get());
  throw PythonError{};
}

}  // namespace drev::py
