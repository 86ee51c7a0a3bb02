#pragma once

// The thin helper layer over the CPython API: owned references, exceptions
// that carry "a Python error is set", argument extraction, and the builders
// that turn C++ functions into method tables and type objects.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <array>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace drev::py {

// Thrown inside the binding layer when a Python exception has been set; the
// entry-point trampolines turn it into a NULL return.
struct PythonError {};

// Sets a Python exception and unwinds to the nearest trampoline.
[[noreturn]] void raise(PyObject* type, const std::string& message);

// An owned (strong) reference.
class Ref {
 public:
  Ref() = default;
  static Ref steal(PyObject* p) { return Ref(p); }
  static Ref borrow(PyObject* p) {
    Py_XINCREF(p);
    return Ref(p);
  }
  Ref(const Ref& other) : p_(other.p_) { Py_XINCREF(p_); }
  Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~Ref() { Py_XDECREF(p_); }

  PyObject* get() const { return p_; }
  PyObject* release() { return std::exchange(p_, nullptr); }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  explicit Ref(PyObject* p) : p_(p) {}
  PyObject* p_ = nullptr;
};

// A new reference from the C API, or PythonError when it failed.
inline Ref check(PyObject* p) {
  if (p == nullptr) throw PythonError{};
  return Ref::steal(p);
}
inline int check_status(int status) {
  if (status < 0) throw PythonError{};
  return status;
}

inline Ref none() { return Ref::borrow(Py_None); }
inline Ref boolean(bool value) { return Ref::borrow(value ? Py_True : Py_False); }
inline Ref not_implemented() { return Ref::borrow(Py_NotImplemented); }
Ref str(std::string_view text);
Ref integer(long long value);
Ref str_list(const std::vector<std::string>& items);

// A new list of `convert(item)` for each item of `items`, in order; the
// items of a container handed over as an rvalue are moved into `convert`.
template <class Items, class Convert>
Ref list_of(Items&& items, Convert convert) {
  Ref list = check(PyList_New(static_cast<Py_ssize_t>(std::size(items))));
  Py_ssize_t index = 0;
  for (auto& item : items) {
    if constexpr (std::is_rvalue_reference_v<Items&&>) {
      PyList_SET_ITEM(list.get(), index++, convert(std::move(item)).release());
    } else {
      PyList_SET_ITEM(list.get(), index++, convert(item).release());
    }
  }
  return list;
}
// dict[key] = value.
void set_item(PyObject* dict, const char* key, const Ref& value);
// dict[key], held, or null when the key is missing: the lookup can run a key's
// __eq__, which may drop the dict's own reference to the value.
Ref dict_item(PyObject* dict, const char* key);

// The items of `object` in a tuple or list that only the caller holds, so they
// stay alive while reading them runs Python code that changes `object`;
// TypeError `message` for anything not iterable. Read it with
// PySequence_Fast_GET_SIZE and PySequence_Fast_GET_ITEM.
Ref sequence_snapshot(PyObject* object, const char* message);

// The (key, value) entries of a dict, read from a snapshot that keeps each
// alive while Python code run by reading one changes the dict.
class DictEntries {
 public:
  explicit DictEntries(PyObject* dict) : items_(check(PyDict_Items(dict))) {}

  class Iterator {
   public:
    Iterator(PyObject* items, Py_ssize_t index) : items_(items), index_(index) {}
    std::pair<PyObject*, PyObject*> operator*() const {
      PyObject* pair = PyList_GET_ITEM(items_, index_);
      return {PyTuple_GET_ITEM(pair, 0), PyTuple_GET_ITEM(pair, 1)};
    }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return index_ != other.index_; }

   private:
    PyObject* items_;
    Py_ssize_t index_;
  };

  Iterator begin() const { return {items_.get(), 0}; }
  Iterator end() const { return {items_.get(), PyList_GET_SIZE(items_.get())}; }

 private:
  Ref items_;
};

// Text of a str object (TypeError naming `what` for anything else).
std::string text_of(PyObject* object, std::string_view what);
// Type name of an object, for messages.
std::string type_name(PyObject* object);
// getattr(object, name)(), as a new reference.
Ref call_method(PyObject* object, const char* name);

// Runs `body` and converts C++ exceptions into a set Python error. Neither
// this nor the entry points below are noexcept: a thread that CPython ends
// at shutdown is unwound through them (see without_interpreter_lock).
template <class Body>
PyObject* guarded(Body&& body) {
  try {
    return body().release();
  } catch (const PythonError&) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_SystemError, e.what());
    return nullptr;
  }
}

// Parameters of a callable: its name (for messages) and parameter names; the
// first `required` are mandatory.
template <size_t N>
struct Params {
  const char* function;
  std::array<const char*, N> names;
  size_t required = N;
};

// Matches positional and keyword arguments to the parameters. Borrowed
// references; nullptr where an optional argument was not given.
void match_args(const char* function, const char* const* names, size_t count, size_t required,
                PyObject* args, PyObject* kwargs, PyObject** out);

template <size_t N>
std::array<PyObject*, N> parse_args(const Params<N>& params, PyObject* args, PyObject* kwargs) {
  std::array<PyObject*, N> out{};
  match_args(params.function, params.names.data(), N, params.required, args, kwargs, out.data());
  return out;
}

// ----- method tables -------------------------------------------------------

using NoArgs = Ref (*)(PyObject* self);
using WithArgs = Ref (*)(PyObject* self, PyObject* args, PyObject* kwargs);

template <NoArgs F>
PyObject* noargs_entry(PyObject* self, PyObject*) {
  return guarded([&] { return F(self); });
}
template <WithArgs F>
PyObject* args_entry(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&] { return F(self, args, kwargs); });
}

// A method-table row; `doc` starts with the text signature ("name($self, x)\n--\n\n...").
template <NoArgs F>
constexpr PyMethodDef method(const char* name, const char* doc, int extra_flags = 0) {
  return {name, reinterpret_cast<PyCFunction>(noargs_entry<F>), METH_NOARGS | extra_flags, doc};
}
template <WithArgs F>
constexpr PyMethodDef method(const char* name, const char* doc, int extra_flags = 0) {
  return {name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(args_entry<F>)),
          METH_VARARGS | METH_KEYWORDS | extra_flags, doc};
}
constexpr PyMethodDef end_of_methods() { return {nullptr, nullptr, 0, nullptr}; }

template <NoArgs F>
PyObject* getter_entry(PyObject* self, void*) {
  return guarded([&] { return F(self); });
}
// A read-only property.
template <NoArgs F>
constexpr PyGetSetDef property(const char* name, const char* doc = nullptr) {
  return {name, getter_entry<F>, nullptr, doc, nullptr};
}
constexpr PyGetSetDef end_of_properties() { return {nullptr, nullptr, nullptr, nullptr, nullptr}; }

// Entry points for type slots.
using NewFn = Ref (*)(PyTypeObject* type, PyObject* args, PyObject* kwargs);
using CompareFn = Ref (*)(PyObject* self, PyObject* other, int op);

template <NewFn F>
PyObject* new_entry(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return guarded([&] { return F(type, args, kwargs); });
}
template <NoArgs F>
PyObject* unary_entry(PyObject* self) {
  return guarded([&] { return F(self); });
}
template <CompareFn F>
PyObject* compare_entry(PyObject* self, PyObject* other, int op) {
  return guarded([&] { return F(self, other, op); });
}

template <NewFn F>
PyType_Slot new_slot() {
  return {Py_tp_new, reinterpret_cast<void*>(new_entry<F>)};
}
template <NoArgs F>
PyType_Slot str_slot() {
  return {Py_tp_str, reinterpret_cast<void*>(unary_entry<F>)};
}
template <NoArgs F>
PyType_Slot repr_slot() {
  return {Py_tp_repr, reinterpret_cast<void*>(unary_entry<F>)};
}
template <CompareFn F>
PyType_Slot compare_slot() {
  return {Py_tp_richcompare, reinterpret_cast<void*>(compare_entry<F>)};
}
inline PyType_Slot doc_slot(const char* doc) { return {Py_tp_doc, const_cast<char*>(doc)}; }
inline PyType_Slot methods_slot(PyMethodDef* methods) { return {Py_tp_methods, methods}; }
inline PyType_Slot properties_slot(PyGetSetDef* properties) { return {Py_tp_getset, properties}; }

// ----- classes wrapping a C++ value ---------------------------------------

template <class T>
struct Instance {
  PyObject_HEAD
  T value;
};

template <class T>
T& value_of(PyObject* self) {
  return reinterpret_cast<Instance<T>*>(self)->value;
}

template <class T>
void dealloc_instance(PyObject* self) noexcept {
  value_of<T>(self).~T();
  PyTypeObject* type = Py_TYPE(self);
  type->tp_free(self);
  Py_DECREF(type);
}

// A new instance of `type` holding `value`.
template <class T>
Ref wrap(PyTypeObject* type, T value) {
  Ref object = check(type->tp_alloc(type, 0));
  new (&value_of<T>(object.get())) T(std::move(value));
  return object;
}

template <class T>
bool is_instance(PyObject* object, PyTypeObject* type) {
  return PyObject_TypeCheck(object, type);
}

// TypeError "argument '<param>': expected <class name>, got <type>" unless
// `object` is a `type`.
void require_instance(PyObject* object, PyTypeObject* type, const char* param);

// == and != by the wrapped values when `other` is also a `type`; every other
// comparison is NotImplemented.
template <class T>
Ref compare_values(PyObject* self, PyObject* other, int op, PyTypeObject* type) {
  if ((op != Py_EQ && op != Py_NE) || !is_instance<T>(other, type)) return not_implemented();
  const bool equal = value_of<T>(self) == value_of<T>(other);
  return boolean(op == Py_EQ ? equal : !equal);
}

// Creates an immutable, final type named `name` (a string literal) whose module is
// `module`. Slots come without the terminating zero row.
PyTypeObject* make_type(const char* module, const char* name, int basicsize,
                        std::vector<PyType_Slot> slots);

template <class T>
PyTypeObject* make_value_type(const char* module, const char* name,
                              std::vector<PyType_Slot> slots) {
  slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(dealloc_instance<T>)});
  return make_type(module, name, static_cast<int>(sizeof(Instance<T>)), std::move(slots));
}

// Adds `object` to `module` under `name`.
void add_to_module(PyObject* module, const char* name, PyObject* object);

}  // namespace drev::py
