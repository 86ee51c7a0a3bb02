#include "python/py.hpp"

#include <algorithm>
#include <cstring>

namespace drev::py {

void raise(PyObject* type, const std::string& message) {
  // The whole message, even past a NUL byte that a path may hold.
  Ref text = Ref::steal(
      PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
  if (text) PyErr_SetObject(type, text.get());
  throw PythonError{};
}

Ref str(std::string_view text) {
  return check(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

Ref integer(long long value) { return check(PyLong_FromLongLong(value)); }

Ref str_list(const std::vector<std::string>& items) {
  return list_of(items, [](const std::string& item) { return str(item); });
}

void set_item(PyObject* dict, const char* key, const Ref& value) {
  check_status(PyDict_SetItemString(dict, key, value.get()));
}

Ref dict_item(PyObject* dict, const char* key) {
  Ref name = str(key);
  PyObject* value = PyDict_GetItemWithError(dict, name.get());
  if (value == nullptr && PyErr_Occurred()) throw PythonError{};
  return Ref::borrow(value);
}

Ref sequence_snapshot(PyObject* object, const char* message) {
  Ref items = check(PySequence_Fast(object, message));
  // PySequence_Fast hands back a list itself; a tuple cannot change, and any
  // other iterable gives a new list.
  if (items.get() == object && PyList_Check(object)) return check(PyList_AsTuple(object));
  return items;
}

std::string type_name(PyObject* object) { return Py_TYPE(object)->tp_name; }

void require_instance(PyObject* object, PyTypeObject* type, const char* param) {
  if (PyObject_TypeCheck(object, type)) return;
  const std::string_view qualified = type->tp_name;
  const std::string_view name = qualified.substr(qualified.rfind('.') + 1);
  raise(PyExc_TypeError, std::string("argument '") + param + "': expected " + std::string(name) +
                             ", got " + type_name(object));
}

std::string text_of(PyObject* object, std::string_view what) {
  if (!PyUnicode_Check(object)) {
    raise(PyExc_TypeError, std::string(what) + ": expected str, got " + type_name(object));
  }
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(object, &size);
  if (data == nullptr) throw PythonError{};
  return std::string(data, static_cast<size_t>(size));
}

Ref call_method(PyObject* object, const char* name) {
  return check(PyObject_CallMethod(object, name, nullptr));
}

void match_args(const char* function, const char* const* names, size_t count, size_t required,
                PyObject* args, PyObject* kwargs, PyObject** out) {
  const size_t given = args ? static_cast<size_t>(PyTuple_GET_SIZE(args)) : 0;
  if (given > count) {
    raise(PyExc_TypeError, std::string(function) + "() takes at most " + std::to_string(count) +
                               (count == 1 ? " argument (" : " arguments (") +
                               std::to_string(given) + " given)");
  }
  for (size_t i = 0; i < count; ++i) out[i] = i < given ? PyTuple_GET_ITEM(args, i) : nullptr;
  if (kwargs != nullptr) {
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t pos = 0;
    while (PyDict_Next(kwargs, &pos, &key, &value)) {
      if (!PyUnicode_Check(key)) raise(PyExc_TypeError, "keywords must be strings");
      const char* name = PyUnicode_AsUTF8(key);
      if (name == nullptr) throw PythonError{};
      size_t index = 0;
      while (index < count && std::strcmp(names[index], name) != 0) ++index;
      if (index == count) {
        raise(PyExc_TypeError, std::string(function) + "() got an unexpected keyword argument '" +
                                   name + "'");
      }
      if (out[index] != nullptr) {
        raise(PyExc_TypeError, "argument for " + std::string(function) + "() given by name ('" +
                                   name + "') and position (" + std::to_string(index + 1) + ")");
      }
      out[index] = value;
    }
  }
  for (size_t i = 0; i < required; ++i) {
    if (out[i] == nullptr) {
      raise(PyExc_TypeError, std::string(function) + "() missing required argument '" + names[i] +
                                 "' (pos " + std::to_string(i + 1) + ")");
    }
  }
}

PyTypeObject* make_type(const char* module, const char* name, int basicsize,
                        std::vector<PyType_Slot> slots) {
  // Classes without a constructor are only handed out by the library: refuse
  // `Type()` instead of letting object.__new__ build an uninitialised value.
  const bool constructible = std::any_of(slots.begin(), slots.end(),
                                         [](const PyType_Slot& s) { return s.slot == Py_tp_new; });
  slots.push_back({0, nullptr});
  // The dotted spec name gives the type its __module__; the type's own name
  // then becomes the bare `name` (a string literal, so it lives forever) so
  // messages and text signatures read "Session", not a path.
  const std::string dotted = std::string(module) + "." + name;
  const unsigned long flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE |
                              (constructible ? 0UL : Py_TPFLAGS_DISALLOW_INSTANTIATION);
  PyType_Spec spec{dotted.c_str(), basicsize, 0, static_cast<unsigned int>(flags), slots.data()};
  auto* type = reinterpret_cast<PyTypeObject*>(check(PyType_FromSpec(&spec)).release());
  type->tp_name = name;
  // A docstring made only of a text signature leaves an empty __doc__: the
  // class has no docstring, so say so.
  PyObject* doc = PyDict_GetItemString(type->tp_dict, "__doc__");
  if (doc != nullptr && PyUnicode_Check(doc) && PyUnicode_GetLength(doc) == 0) {
    check_status(PyDict_SetItemString(type->tp_dict, "__doc__", Py_None));
    PyType_Modified(type);
  }
  return type;
}

void add_to_module(PyObject* module, const char* name, PyObject* object) {
  Py_INCREF(object);
  if (PyModule_AddObject(module, name, object) < 0) {
    Py_DECREF(object);
    throw PythonError{};
  }
}

}  // namespace drev::py
