// The pickled state of the configuration and its roles.
//
// Role: {"name": str, "config": the settings as a TOML text}. A Python dict
// cannot hold every TOML value (local date-times, times with nanoseconds),
// so the settings travel in the form they are read from.
// Config: {"timezone": name, "roles": [Role, ...]}.

#include <sstream>

#include "core/base/text.hpp"
#include "core/models/toml_document.hpp"
#include "core/models/toml_text.hpp"
#include "python/config.hpp"
#include "python/pickling.hpp"

namespace drev::py {

namespace {

void write_value(std::string& out, const toml::node& node);

void write_table(std::string& out, const toml::table& table) {
  out += '{';
  std::string_view separator;
  for (const auto& [key, value] : table) {
    out += cat(separator, toml_text::key(key.str()), " = ");
    write_value(out, value);
    separator = ", ";
  }
  out += '}';
}

void write_array(std::string& out, const toml::array& array) {
  out += '[';
  std::string_view separator;
  for (const toml::node& element : array) {
    out += separator;
    write_value(out, element);
    separator = ", ";
  }
  out += ']';
}

void write_value(std::string& out, const toml::node& node) {
  if (const auto* table = node.as_table()) return write_table(out, *table);
  if (const auto* array = node.as_array()) return write_array(out, *array);
  if (const auto* text = node.as_string()) {
    out += toml_text::string_value(text->get());
    return;
  }
  std::ostringstream scalar;
  scalar << toml::toml_formatter{node, toml::format_flags::none};
  out += scalar.str();
}

// One line per top-level key, every table below written inline: the text
// then has no table headers, whose dotted keys the reader limits. Keys and
// strings are written by our own rules, which toml++ does not follow for
// keys holding a quote or a line break.
std::string settings_text(const toml::table& settings) {
  std::string out;
  for (const auto& [key, value] : settings) {
    out += cat(toml_text::key(key.str()), " = ");
    write_value(out, value);
    out += '\n';
  }
  return out;
}

toml::table settings_of(const StateReader& state) {
  auto settings = parse_toml_document(state.text("config"));
  if (!settings) raise(PyExc_ValueError, cat("'config': ", settings.error().message()));
  return std::move(*settings);
}

std::vector<Role> roles_of(const StateReader& state) {
  Ref items = sequence_snapshot(state.item("roles").get(), "'roles': expected a list of Role");
  std::vector<Role> roles;
  for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(items.get()); ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(items.get(), i);
    require_instance(item, role_type(), "roles");
    roles.push_back(value_of<Role>(item));
  }
  return roles;
}

}  // namespace

Ref reduce_role(PyObject* self) {
  const Role& role = value_of<Role>(self);
  Ref state = check(PyDict_New());
  set_item(state.get(), "name", str(role.name));
  set_item(state.get(), "config", str(settings_text(role.config)));
  return reduce_to("Role", std::move(state));
}

Ref restore_role(const StateReader& state) {
  return wrap(role_type(), Role{.name = state.text("name"), .config = settings_of(state)});
}

Ref reduce_config(PyObject* self) {
  const Config& config = value_of<Config>(self);
  Ref state = check(PyDict_New());
  set_item(state.get(), "timezone", str(config.timezone.name()));
  set_item(state.get(), "roles", list_of(config.roles, [](const Role& role) {
             return wrap(role_type(), role);
           }));
  return reduce_to("Config", std::move(state));
}

Ref restore_config(const StateReader& state) {
  return wrap_config(Config{.timezone = state.zone("timezone"), .roles = roles_of(state)});
}

}  // namespace drev::py
