/*
 * Supplies a tp_new slot that always raises TypeError, for example "cannot create 'X' instances",
 * naming the class's tp_name.
 */
#include "python/no_constructor.hpp"

#include "core/base/text.hpp"

namespace drev::py {

namespace {

Ref refuse_construction(PyTypeObject* type, PyObject*, PyObject*) {
  raise(PyExc_TypeError, cat("cannot create '", type->tp_name, "' instances"));
}

}  // namespace

PyType_Slot no_constructor_slot() {
  return new_slot<refuse_construction>();
}

}  // namespace drev::py
