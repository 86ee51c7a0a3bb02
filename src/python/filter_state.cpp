// The pickled state of a filter: {"field": name, "operator": "=", "~" or
// "!=", "value": str}; the parts rather than a filter text, so the value does
// not depend on how the parser splits and trims a text.

#include "core/base/text.hpp"
#include "core/query/filter.hpp"
#include "python/classes.hpp"
#include "python/pickling.hpp"

namespace drev::py {

namespace {

FilterOperator operator_of(const StateReader& state) {
  const std::string text = state.text("operator");
  for (const FilterOperator op :
       {FilterOperator::equals, FilterOperator::contains, FilterOperator::not_equals}) {
    if (filter_operator_text(op) == text) return op;
  }
  raise(PyExc_ValueError, cat("'operator': no such operator ", debug_quoted(text)));
}

}  // namespace

Ref reduce_filter(PyObject* self) {
  const Filter& filter = value_of<Filter>(self);
  return reduce_to("Filter", {
      {"field", str(filter_field_name(filter.field))},
      {"operator", str(filter_operator_text(filter.op))},
      {"value", str(filter.value)},
  });
}

Ref restore_filter(const StateReader& state) {
  const FilterField field = unwrap(filter_field_from(state.text("field")), PyExc_ValueError);
  const FilterOperator op = operator_of(state);
  return wrap(filter_type(), Filter::make(field, op, state.text("value")));
}

}  // namespace drev::py
