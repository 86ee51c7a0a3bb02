// The pickled state of the configuration and its roles.
//
// Role: {"name": str, "config": the settings as a TOML text}. A Python dict
// cannot hold every TOML value (local date-times, times with nanoseconds),
// so the settings travel in the form they are read from.
// Config: {"timezone": name, "roles": [Role, ...]}.

#include <sstream>

#include "core/base/text.hpp"
#include "core/models/toml_document.hpp"
#include "python/config.hpp"
#include "python/pickling.hpp"

namespace drev::py {

namespace {

void make_inline(toml::node& node) {
  if (auto* table = node.as_table()) table->is_inline(true);
}

// Every table below the top written inline: the text then has no dotted
// table headers, of which the reader accepts only so many.
std::string settings_text(const toml::table& settings) {
  toml::table copy = settings;
  for (auto&& [key, node] : copy) {
    make_inline(node);
    if (auto* array = node.as_array()) {
      for (toml::node& element : *array) make_inline(element);
    }
  }
  std::ostringstream out;
  out << toml::toml_formatter{copy, toml::format_flags::none};
  return out.str();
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
