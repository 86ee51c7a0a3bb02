/*
 * Exposes query_sessions to Python. It checks the logs and filters lists item by item and converts
 * them, reads the optional dates and runs the core query. Each result key becomes a tuple of str,
 * mapped to a whole number of seconds.
 */
#include "core/query/query.hpp"

#include "core/base/text.hpp"
#include "python/convert.hpp"
#include "python/log.hpp"
#include "python/module_functions.hpp"

namespace drev::py {

namespace {

// The items of a list (or other sequence) that must all be instances of `type`.
std::vector<PyObject*> items_of_type(PyObject* sequence, PyTypeObject* type, const char* param,
                                     const char* expected, Ref& keep_alive) {
  if (PyUnicode_Check(sequence) || !PySequence_Check(sequence)) {
    raise(PyExc_TypeError, cat("argument '", param, "': expected a list of ", expected, ", got ",
                               type_name(sequence)));
  }
  // A tuple of its own holds the items: converting the dates runs Python code
  // (isoformat) that could empty the caller's list and free them.
  keep_alive = check(PySequence_Tuple(sequence));
  // The returned pointers are borrowed from the tuple in keep_alive, so the caller must keep that
  // Ref until it is done with them.
  std::vector<PyObject*> items;
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(keep_alive.get()); ++i) {
    PyObject* item = PyTuple_GET_ITEM(keep_alive.get(), i);
    if (!PyObject_TypeCheck(item, type)) {
      raise(PyExc_TypeError, cat("argument '", param, "': expected a list of ", expected,
                                 ", found ", type_name(item)));
    }
    items.push_back(item);
  }
  return items;
}

Ref tuple_of(const std::vector<std::string>& texts) {
  Ref tuple = check(PyTuple_New(static_cast<Py_ssize_t>(texts.size())));
  for (size_t i = 0; i < texts.size(); ++i) {
    // PyTuple_SET_ITEM steals the reference, hence release() to hand the new str over without a
    // second decrement.
    PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i), str(texts[i]).release());
  }
  return tuple;
}

Ref query(PyObject*, PyObject* args, PyObject* kwargs) {
  static const Params<4> params{"query_sessions", {"logs", "filters", "from_date", "to_date"}};
  const auto a = parse_args(params, args, kwargs);
  // These hold the snapshot tuples for the whole call: logs points into Log objects they own,
  // which query_sessions reads.
  Ref log_items, filter_items;
  std::vector<const Log*> logs;
  for (PyObject* item : items_of_type(a[0], log_type(), "logs", "Log", log_items)) {
    logs.push_back(&log_of(item));
  }
  std::vector<Filter> filters;
  for (PyObject* item : items_of_type(a[1], filter_type(), "filters", "Filter", filter_items)) {
    // Each Filter is copied out of its Python object into the vector.
    filters.push_back(value_of<Filter>(item));
  }
  const auto from_date = to_optional_date(a[2], "from_date");
  const auto to_date = to_optional_date(a[3], "to_date");
  Ref result = check(PyDict_New());
  for (const auto& [key, total] : query_sessions(logs, filters, from_date, to_date)) {
    // Toward zero; the seconds of any total that fits in memory fit 64 bits.
    const auto seconds = static_cast<long long>(total.count() / 1'000'000'000);
    check_status(PyDict_SetItem(result.get(), tuple_of(key).get(), integer(seconds).get()));
  }
  return result;
}

PyMethodDef query_def = method<query>(
    "query_sessions",
    "query_sessions(logs, filters, from_date, to_date)\n--\n\n"
    "Query sessions across multiple logs\n\n"
    "Args:\n"
    "    logs: List of Log objects to query\n"
    "    filters: List of Filter objects to apply\n"
    "    from_date: Optional start date (inclusive)\n"
    "    to_date: Optional end date (inclusive)\n\n"
    "Returns:\n"
    "    Dictionary where keys are tuples of filter field values and values are durations in "
    "seconds");

}  // namespace

void add_query_sessions(PyObject* module) { add_function(module, &query_def); }

}  // namespace drev::py
