/*
 * Converts toml++ nodes to Python objects and Python objects back to toml++ nodes. In the
 * TOML-to-Python direction, python_dict_of walks a table and python_value_of picks a conversion by
 * node kind. It recurses through lists and tables and leaves dates and times to
 * python_date_or_time_of, which follows the TomlDates choice passed all the way down. In the other
 * direction, toml_node_of starts toml_node_at at depth 0. That function dispatches on the Python
 * type and recurses into arrays and tables one level deeper each time. It raises ValueError on
 * unsupported types, on integers beyond 64 bits, and on nesting past kMaxNesting.
 */
#include "python/toml_values.hpp"

#include <sstream>

#include "core/base/text.hpp"

namespace drev::py {

namespace {

Ref datetime_attribute(const char* name) {
  // PyImport_ImportModule returns the already-imported module from sys.modules, so repeated
  // lookups do not reload datetime.
  Ref module = check(PyImport_ImportModule("datetime"));
  return check(PyObject_GetAttrString(module.get(), name));
}

Ref python_date(const toml::date& d) {
  return check(PyObject_CallFunction(datetime_attribute("date").get(), "iii", int{d.year},
                                     int{d.month}, int{d.day}));
}

Ref python_time(const toml::time& t) {
  return check(PyObject_CallFunction(datetime_attribute("time").get(), "iiii", int{t.hour},
                                     int{t.minute}, int{t.second},
                                     static_cast<int>(t.nanosecond / 1000)));
}

Ref python_offset(const toml::time_offset& offset) {
  // Positional timedelta arguments are days, seconds, microseconds, milliseconds and minutes, so
  // only the offset's minutes are set; for example 330 gives +05:30.
  Ref delta = check(PyObject_CallFunction(datetime_attribute("timedelta").get(), "iiiii", 0, 0, 0,
                                          0, int{offset.minutes}));
  return check(PyObject_CallOneArg(datetime_attribute("timezone").get(), delta.get()));
}

Ref python_date_time(const toml::date_time& value) {
  const toml::date& d = value.date;
  const toml::time& t = value.time;
  // A date-time without an offset passes None as tzinfo, producing a naive datetime.
  Ref zone = value.offset ? python_offset(*value.offset) : none();
  return check(PyObject_CallFunction(datetime_attribute("datetime").get(), "iiiiiiiO", int{d.year},
                                     int{d.month}, int{d.day}, int{t.hour}, int{t.minute},
                                     int{t.second}, static_cast<int>(t.nanosecond / 1000),
                                     zone.get()));
}

// {"$__toml_private_datetime": text}, `text` being the value as TOML writes it.
template <class DateOrTime>
Ref tagged_text(const DateOrTime& value) {
  std::ostringstream text;
  // Relies on toml++'s stream output, so the text is the value in TOML syntax.
  text << value;
  Ref dict = check(PyDict_New());
  set_item(dict.get(), "$__toml_private_datetime", str(text.str()));
  return dict;
}

Ref python_value_of(const toml::node& node, TomlDates dates);

Ref python_list_of(const toml::array& array, TomlDates dates) {
  Ref list = check(PyList_New(0));
  for (const toml::node& element : array) {
    // The dates choice is passed to every element so nested dates convert the same way as
    // top-level ones.
    check_status(PyList_Append(list.get(), python_value_of(element, dates).get()));
  }
  return list;
}

Ref python_date_or_time_of(const toml::node& node, TomlDates dates) {
  const bool tagged = dates == TomlDates::AsTaggedText;
  if (const auto* v = node.as_date()) return tagged ? tagged_text(v->get()) : python_date(v->get());
  if (const auto* v = node.as_time()) return tagged ? tagged_text(v->get()) : python_time(v->get());
  if (const auto* v = node.as_date_time()) {
    return tagged ? tagged_text(v->get()) : python_date_time(v->get());
  }
  // Reached only after python_value_of has ruled out every other kind, so a node of no known kind
  // becomes None.
  return none();
}

Ref python_value_of(const toml::node& node, TomlDates dates) {
  if (const auto* v = node.as_string()) return str(v->get());
  if (const auto* v = node.as_integer()) return integer(v->get());
  if (const auto* v = node.as_floating_point()) return check(PyFloat_FromDouble(v->get()));
  if (const auto* v = node.as_boolean()) return boolean(v->get());
  if (const auto* v = node.as_array()) return python_list_of(*v, dates);
  if (const auto* v = node.as_table()) return python_dict_of(*v, dates);
  return python_date_or_time_of(node, dates);
}

TomlNode toml_integer_of(PyObject* value) {
  // -1 is also a valid result, so only a pending error distinguishes overflow; e.g. 2**63 sets
  // OverflowError, which is cleared and replaced by ValueError.
  const long long number = PyLong_AsLongLong(value);
  if (number == -1 && PyErr_Occurred()) {
    PyErr_Clear();
    raise(PyExc_ValueError, "integer does not fit in 64 bits");
  }
  return std::make_unique<toml::value<int64_t>>(number);
}

// Python containers can nest without end (a list holding itself); the
// conversion recurses, so it stops at the depth the TOML reader allows.
constexpr int kMaxNesting = 256;

TomlNode toml_node_at(PyObject* value, int depth);

TomlNode toml_array_of(PyObject* sequence, int depth) {
  // Items are read from a snapshot of the sequence, and each child is converted one level deeper
  // before being moved into the array.
  Ref items = sequence_snapshot(sequence, "expected a sequence");
  auto array = std::make_unique<toml::array>();
  for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(items.get()); ++i) {
    array->push_back(std::move(*toml_node_at(PySequence_Fast_GET_ITEM(items.get(), i), depth + 1)));
  }
  return array;
}

TomlNode toml_table_of(PyObject* dict, int depth) {
  auto table = std::make_unique<toml::table>();
  for (const auto [key, value] : DictEntries(dict)) {
    // Non-str keys are rejected before their value is converted; equal keys cannot occur because
    // they come from one dict.
    if (!PyUnicode_Check(key)) {
      raise(PyExc_ValueError, cat("dict keys must be str, got ", type_name(key)));
    }
    table->insert_or_assign(text_of(key, "dict key"), std::move(*toml_node_at(value, depth + 1)));
  }
  return table;
}

TomlNode toml_node_at(PyObject* value, int depth) {
  // The top-level value has depth 0, so a value nested 257 containers deep raises instead of
  // recursing further.
  if (depth > kMaxNesting)
    raise(PyExc_ValueError, cat("value nested more than ", kMaxNesting, " levels deep"));
  // Tested before PyLong_Check because bool subclasses int; in the other order True would become
  // the integer 1.
  if (PyBool_Check(value)) return std::make_unique<toml::value<bool>>(value == Py_True);
  if (PyLong_Check(value)) return toml_integer_of(value);
  if (PyFloat_Check(value)) return std::make_unique<toml::value<double>>(PyFloat_AS_DOUBLE(value));
  if (PyUnicode_Check(value))
    return std::make_unique<toml::value<std::string>>(text_of(value, "value"));
  if (PyDict_Check(value)) return toml_table_of(value, depth);
  // Tuples become TOML arrays too, so a round trip turns them into lists.
  if (PyList_Check(value) || PyTuple_Check(value)) return toml_array_of(value, depth);
  raise(PyExc_ValueError, cat("unsupported value of type ", type_name(value)));
}

}  // namespace

Ref python_dict_of(const toml::table& table, TomlDates dates) {
  Ref dict = check(PyDict_New());
  // Keys become str and values go through python_value_of, with dates handled as the caller chose.
  for (const auto& [key, node] : table) {
    check_status(
        PyDict_SetItem(dict.get(), str(key.str()).get(), python_value_of(node, dates).get()));
  }
  return dict;
}

TomlNode toml_node_of(PyObject* value) {
  // Starts the depth count at zero for the top-level value.
  return toml_node_at(value, 0);
}

}  // namespace drev::py
