/*
 * Exposes a small Toy value type with a read-only word and some datetime helpers to Python, in
 * drev_core.models. The constructor and the toy method both build a Toy from one word.
 * do_a_datetime and add_days convert a Python datetime to a zoned time and back. Comparison and
 * hashing write a line to Python's stdout on every call before deferring to the Toy value.
 */
#include "core/models/toy.hpp"

#include "python/classes.hpp"
#include "python/convert.hpp"

namespace drev::py {

namespace {

Toy& self_of(PyObject* self) { return value_of<Toy>(self); }

Ref toy_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  static const Params<1> params{"Toy", {"word"}};
  const auto a = parse_args(params, args, kwargs);
  // Wraps into the type actually called, so subclasses construct instances of themselves.
  return wrap(type, Toy{text_of(a[0], "argument 'word'")});
}

Ref get_word(PyObject* self) { return str(self_of(self).word); }
// Gives the same string as the word property.
Ref hello(PyObject* self) { return str(self_of(self).word); }

Ref toy(PyObject*, PyObject* args, PyObject* kwargs) {
  static const Params<1> params{"toy", {"word"}};
  const auto a = parse_args(params, args, kwargs);
  // Always builds an object of exactly toy_type, whatever self is.
  return wrap(toy_type(), Toy{text_of(a[0], "argument 'word'")});
}

Ref do_a_datetime(PyObject*, PyObject* args, PyObject* kwargs) {
  static const Params<1> params{"do_a_datetime", {"datetime"}};
  const auto a = parse_args(params, args, kwargs);
  require_datetime(a[0], "datetime");
  // Returns the text describe_local produces for the zoned time, not a datetime.
  return str(describe_local(to_zoned(a[0])));
}

Ref add_days(PyObject*, PyObject* args, PyObject* kwargs) {
  static const Params<2> params{"add_days", {"datetime", "days"}};
  const auto a = parse_args(params, args, kwargs);
  require_datetime(a[0], "datetime");
  // bool passes this check because it subclasses int, so True counts as one day.
  if (!PyLong_Check(a[1])) {
    raise(PyExc_TypeError, "argument 'days': expected int, got " + type_name(a[1]));
  }
  const long long days = PyLong_AsLongLong(a[1]);
  // On overflow the OverflowError set by PyLong_AsLongLong is left pending and propagates.
  if (days == -1 && PyErr_Occurred()) throw PythonError{};
  const ZonedDateTime start = to_zoned(a[0]);
  const auto moved = add_elapsed_days(start, days);
  // An arithmetic failure is raised as ValueError with the 'Inner error: ' prefix.
  if (!moved) raise_error(PyExc_ValueError, "Inner error: ", moved.error());
  try {
    return from_zoned(*moved);
  } catch (const PythonError&) {
    // A result outside Python's datetime range: report it like the arithmetic failure.
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    // Takes the pending exception out of the interpreter; the steal wrappers then own and release
    // the three references.
    PyErr_Fetch(&type, &value, &traceback);
    Ref owned_type = Ref::steal(type), owned_value = Ref::steal(value),
        owned_traceback = Ref::steal(traceback);
    // With no exception value, str(None) is used so the message is still built.
    Ref text = check(PyObject_Str(owned_value ? owned_value.get() : Py_None));
    raise(PyExc_ValueError, "Inner error: " + text_of(text.get(), "error text"));
  }
}

Ref toy_compare(PyObject* self, PyObject* other, int op) {
  PySys_WriteStdout("I'm __eq__ing!\n");
  return compare_values<Toy>(self, other, op, toy_type());
}

Py_hash_t toy_hash(PyObject* self) noexcept {
  PySys_WriteStdout("I'm hashing!\n");
  // The value's hash is cast to Py_hash_t as is.
  return static_cast<Py_hash_t>(self_of(self).hash());
}

PyMethodDef methods[] = {
    method<hello>("hello", "hello($self)\n--\n\n"),
    method<toy>("toy", "toy($self, word)\n--\n\n"),
    method<do_a_datetime>("do_a_datetime", "do_a_datetime($self, datetime)\n--\n\n"),
    method<add_days>("add_days", "add_days($self, datetime, days)\n--\n\n"),
    end_of_methods(),
};

PyGetSetDef properties[] = {
    property<get_word>("word"),
    end_of_properties(),
};

}  // namespace

PyTypeObject* toy_type() {
  static PyTypeObject* type = make_value_type<Toy>(
      "drev_core.models", "Toy",
      {doc_slot("Toy(word)\n--\n\n"), new_slot<toy_new>(), compare_slot<toy_compare>(),
       {Py_tp_hash, reinterpret_cast<void*>(toy_hash)}, methods_slot(methods),
       properties_slot(properties)});
  return type;
}

}  // namespace drev::py
