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

// The reader takes inline values nested this deep at most; deeper settings
// (only a hand-written config's table headers make them) are refused when
// pickled rather than when loaded, where the failure would come too late.
constexpr int kMostInlineDepth = 255;

// One line per top-level key, every table below written inline: the text
// then has no table headers, whose dotted keys the reader limits. Keys and
// strings are written by our own rules, which toml++ does not follow for
// keys holding a quote or a line break.
class SettingsWriter {
 public:
  std::string text_of(const toml::table& settings) {
    write_entries(settings, "\n");
    return std::move(out_);
  }

 private:
  // "key = value" for each entry, with `separator` between them.
  void write_entries(const toml::table& table, std::string_view separator) {
    std::string_view before;
    for (const auto& [key, value] : table) {
      out_ += cat(before, toml_text::key(key.str()), " = ");
      write_value(value);
      before = separator;
    }
  }

  void write_array(const toml::array& array) {
    out_ += '[';
    std::string_view before;
    for (const toml::node& element : array) {
      out_ += before;
      write_value(element);
      before = ", ";
    }
    out_ += ']';
  }

  void write_value(const toml::node& node) {
    if (const auto* text = node.as_string()) {
      out_ += toml_text::string_value(text->get());
    } else if (!node.is_table() && !node.is_array()) {
      std::ostringstream scalar;
      scalar << toml::toml_formatter{node, toml::format_flags::none};
      out_ += scalar.str();
    } else {
      if (++depth_ > kMostInlineDepth) {
        raise(PyExc_ValueError, cat("Cannot pickle Role: its settings are nested more than ",
                                    kMostInlineDepth, " levels deep"));
      }
      if (const auto* table = node.as_table()) {
        out_ += '{';
        write_entries(*table, ", ");
        out_ += '}';
      } else {
        write_array(*node.as_array());
      }
      --depth_;
    }
  }

  std::string out_;
  int depth_ = 0;
};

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
  return reduce_to("Role", {
      {"name", str(role.name)},
      {"config", str(SettingsWriter{}.text_of(role.config))},
  });
}

Ref restore_role(const StateReader& state) {
  return wrap(role_type(), Role{.name = state.text("name"), .config = settings_of(state)});
}

Ref reduce_config(PyObject* self) {
  const Config& config = value_of<Config>(self);
  const auto role_object = [](const Role& role) { return wrap(role_type(), role); };
  return reduce_to("Config", {
      {"timezone", str(config.timezone.name())},
      {"roles", list_of(config.roles, role_object)},
  });
}

Ref restore_config(const StateReader& state) {
  return wrap_config(Config{.timezone = state.zone("timezone"), .roles = roles_of(state)});
}

}  // namespace drev::py
