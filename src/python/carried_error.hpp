#pragma once

#include <exception>
#include <string>

#include "core/base/error.hpp"
#include "python/py.hpp"

namespace drev::py {

// A Python exception on its way through core code. Core operations cannot
// return an error from calls that have no error outcome (a Python storage's
// base_dir() or exists()), so the exception unwinds them instead; the
// interpreter's error indicator is cleared meanwhile and set again where the
// core hands control back to Python (`restore`).
//
// As the detail of an error value it keeps the exception that a Python
// storage or plugin raised, to become the __cause__ of what the caller sees.
class CarriedPythonError : public std::exception, public ErrorDetail {
 public:
  // Takes the exception currently set in the interpreter.
  static CarriedPythonError take_current();
  // A new `type` exception with `message` whose __cause__ is the exception
  // currently set, if any.
  static CarriedPythonError caused_by_current(PyObject* type, const std::string& message);

  CarriedPythonError(const CarriedPythonError& other);
  CarriedPythonError& operator=(const CarriedPythonError&) = delete;
  ~CarriedPythonError() override;

  const char* what() const noexcept override { return "a Python exception is propagating"; }

  // "TypeName: message", for error values that keep only text.
  std::string describe() const;

  // Sets the exception in the interpreter again.
  void restore() const;

  // The exception object (borrowed), or null.
  PyObject* exception() const { return value_; }

  // An error value with `message` that keeps the exception currently set
  // (which is cleared) as its detail; the inner message describes it.
  static Error error_from_current(std::string message);

 private:
  CarriedPythonError(PyObject* type, PyObject* value, PyObject* traceback)
      : type_(type), value_(value), traceback_(traceback) {}

  // Owned references; touched only under the interpreter lock.
  PyObject* type_;
  PyObject* value_;
  PyObject* traceback_;
};

// Runs `body`; a CarriedPythonError escaping it becomes the set Python error.
template <class Body>
auto surfacing_python_errors(Body&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const CarriedPythonError& carried) {
    carried.restore();
    throw PythonError{};
  }
}

}  // namespace drev::py
