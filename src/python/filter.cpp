/*
 * Exposes the core filter record to Python as drev_core.Filter. The static parse method builds a
 * Filter from text and raises ValueError when the core parser rejects it. The accessors and repr
 * read the field, operator and value back as str, and pickling goes through reduce_filter. No
 * method here changes the stored record.
 */
#include "core/query/filter.hpp"

#include "core/base/text.hpp"
#include "python/classes.hpp"
#include "python/convert.hpp"
#include "python/pickling.hpp"

namespace drev::py {

namespace {

// Every method gets the stored Filter by const reference, so a Filter object stays unchanged from
// Python after it is made.
const Filter& self_of(PyObject* self) { return value_of<Filter>(self); }

Ref parse(PyObject*, PyObject* args, PyObject* kwargs) {
  static const Params<1> params{"parse", {"filter_str"}};
  const auto a = parse_args(params, args, kwargs);
  const std::string text = text_of(a[0], "argument 'filter_str'");
  // A parse failure becomes ValueError. On success the parsed Filter is stored by value in a new
  // object of filter_type().
  return wrap(filter_type(), unwrap(Filter::parse(text), PyExc_ValueError));
}

Ref field(PyObject* self) { return str(filter_field_name(self_of(self).field)); }
Ref operator_text(PyObject* self) { return str(filter_operator_text(self_of(self).op)); }
Ref value(PyObject* self) { return str(self_of(self).value); }

// Uses the same field-name and operator texts that field() and operator() return, so repr and the
// accessors agree.
Ref filter_repr(PyObject* self) {
  const Filter& f = self_of(self);
  return str(cat("Filter(field='", filter_field_name(f.field), "', operator='",
                 filter_operator_text(f.op), "', value='", f.value, "')"));
}

PyMethodDef methods[] = {
    method<parse>("parse",
                  "parse(filter_str)\n--\n\n"
                  "Parse a filter from a string\n\n"
                  "Format: key=value, key~value, or key!=value\n"
                  "Supported keys: title, role, impact, mode, subject, note\n"
                  "Operators:\n"
                  "  = : equals\n"
                  "  ~ : contains (case-insensitive)\n"
                  "  != : not equals\n\n"
                  "Examples:\n"
                  "  role=engineer\n"
                  "  impact~planning\n"
                  "  note!=standup",
                  METH_STATIC),
    method<field>("field", "field($self)\n--\n\nGet the field name"),
    method<operator_text>("operator", "operator($self)\n--\n\nGet the operator"),
    method<value>("value", "value($self)\n--\n\nGet the filter value"),
    method<reduce_filter>("__reduce__", kReduceDoc),
    end_of_methods(),
};

}  // namespace

// Built on the first call and kept in a function-local static, so every wrapped Filter shares one
// type object.
PyTypeObject* filter_type() {
  static PyTypeObject* type = make_value_type<Filter>(
      "drev_core", "Filter", {repr_slot<filter_repr>(), methods_slot(methods)});
  return type;
}

}  // namespace drev::py
