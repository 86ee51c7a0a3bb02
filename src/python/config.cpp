/*
 * Defines the Python Config and Role value types over the core Config and Role. Getters convert
 * fields to Python objects. from_dict copies the known keys of a dict into a TOML table and passes
 * it to Config::from_table, and __reduce__ hands pickling to the reducers. Each type object is
 * made on its first call and shared from then on.
 */
#include "python/config.hpp"

#include "core/base/text.hpp"
#include "python/carried_error.hpp"
#include "python/convert.hpp"
#include "python/pickling.hpp"
#include "python/toml_values.hpp"

namespace drev::py {

namespace {

const Config& config_of(PyObject* self) {
  return value_of<Config>(self);
}
const Role& role_of(PyObject* self) {
  return value_of<Role>(self);
}

// Copies `key` of `dict`, when present, into `table` with `convert`.
template <class Convert>
void copy_key(PyObject* dict, const char* key, toml::table& table, Convert convert) {
  Ref value = dict_item(dict, key);
  // An absent key is skipped, leaving its absence for Config::from_table to judge. A present key
  // replaces any earlier entry of that name.
  if (value) table.insert_or_assign(key, std::move(*convert(value.get())));
}

// A role dict keeps only the keys a role has, so other keys are ignored as in the file.
TomlNode role_node_of(PyObject* value) {
  // A value that is not a dict is converted like any other value, so its type is judged by
  // Config::from_table just as a value read from the file would be.
  if (!PyDict_Check(value)) return toml_node_of(value);
  auto role = std::make_unique<toml::table>();
  copy_key(value, "name", *role, toml_node_of);
  copy_key(value, "config", *role, toml_node_of);
  return role;
}

TomlNode roles_node_of(PyObject* value) {
  // Only lists and tuples are taken item by item, and any other value passes through for the same
  // reason.
  if (!PyList_Check(value) && !PyTuple_Check(value)) return toml_node_of(value);
  // The items are read with the PySequence_Fast macros, so the size and elements stay fixed for
  // the loop.
  Ref items = sequence_snapshot(value, "expected a sequence");
  auto roles = std::make_unique<toml::array>();
  for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(items.get()); ++i) {
    roles->push_back(std::move(*role_node_of(PySequence_Fast_GET_ITEM(items.get(), i))));
  }
  return roles;
}

Ref from_dict(PyObject*, PyObject* args, PyObject* kwargs) {
  static const Params<1> params{"from_dict", {"dict"}};
  const auto a = parse_args(params, args, kwargs);
  if (!PyDict_Check(a[0])) {
    raise(PyExc_TypeError, cat("argument 'dict': expected dict, got ", type_name(a[0])));
  }
  toml::table document;
  // Only "timezone" and "role" are copied, and any other key of the dict is ignored.
  copy_key(a[0], "timezone", document, toml_node_of);
  copy_key(a[0], "role", document, roles_node_of);
  // A table that Config::from_table rejects becomes a ValueError.
  return wrap_config(unwrap(Config::from_table(document), PyExc_ValueError));
}

Ref get_timezone(PyObject* self) {
  return from_zone(config_of(self).timezone);
}

Ref get_roles(PyObject* self) {
  const std::vector<Role>& roles = config_of(self).roles;
  Ref list = check(PyList_New(static_cast<Py_ssize_t>(roles.size())));
  for (size_t i = 0; i < roles.size(); ++i) {
    // PyList_SET_ITEM steals each released reference, filling every slot of the new list.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), wrap(role_type(), roles[i]).release());
  }
  return list;
}

Ref config_repr(PyObject* self) {
  const Config& config = config_of(self);
  // Roles are shown only as a count, for example "Config(timezone=UTC, roles=2)".
  return str(cat("Config(timezone=", config.timezone.name(), ", roles=", config.roles.size(), ")"));
}

Ref get_name(PyObject* self) {
  return str(role_of(self).name);
}

Ref get_settings(PyObject* self) {
  try {
    return python_dict_of(role_of(self).config);
  } catch (const PythonError&) {
    // A failed conversion becomes a RuntimeError whose __cause__ is the original exception.
    // restore() sets it as the current error before the PythonError is rethrown.
    CarriedPythonError::caused_by_current(PyExc_RuntimeError, "Failed to convert config to Python")
        .restore();
    throw;
  }
}

Ref role_repr(PyObject* self) {
  return str(cat("Role(name=", role_of(self).name, ")"));
}

PyMethodDef config_methods[] = {
    method<from_dict>("from_dict", "from_dict($cls, dict)\n--\n\n", METH_CLASS),
    method<reduce_config>("__reduce__", kReduceDoc),
    end_of_methods(),
};

PyGetSetDef config_properties[] = {
    property<get_timezone>("timezone"),
    property<get_roles>("roles"),
    end_of_properties(),
};

PyMethodDef role_methods[] = {
    method<reduce_role>("__reduce__", kReduceDoc),
    end_of_methods(),
};

PyGetSetDef role_properties[] = {
    property<get_name>("name"),
    property<get_settings>("config"),
    end_of_properties(),
};

}  // namespace

PyTypeObject* config_type() {
  // The function-local static is initialized once, even when calls race, and every later call
  // returns the same pointer.
  static PyTypeObject* type = make_value_type<Config>(
      "drev_core.models", "Config",
      {doc_slot("The ledger configuration: its time zone and roles."),
       repr_slot<config_repr>(), methods_slot(config_methods), properties_slot(config_properties)});
  return type;
}

PyTypeObject* role_type() {
  static PyTypeObject* type = make_value_type<Role>(
      "drev_core.models", "Role",
      {doc_slot("A configured role: its name and settings."),
       repr_slot<role_repr>(), methods_slot(role_methods), properties_slot(role_properties)});
  return type;
}

Ref wrap_config(Config config) {
  return wrap(config_type(), std::move(config));
}

}  // namespace drev::py
