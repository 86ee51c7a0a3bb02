/*
 * Writes the config as TOML: first the timezone line, then a blank line and one [[role]] table per
 * role with its name and config. With no roles it writes the literal line "role = []" and returns
 * early.
 */
#include <sstream>

#include "core/models/config.hpp"

namespace drev {

namespace {

// Plain TOML: basic (double-quoted) strings and no indentation.
void write_toml(std::ostream& out, const toml::table& table) {
  out << toml::toml_formatter{table, toml::format_flags::none};
}

}  // namespace

Result<std::string> Config::to_toml() const {
  std::ostringstream out;
  write_toml(out, toml::table{{"timezone", timezone.name()}});
  out << '\n';
  if (roles.empty()) {
    out << "role = []\n";
    return out.str();
  }
  toml::array role_tables;
  for (const Role& role : roles) {
    role_tables.push_back(toml::table{{"name", role.name}, {"config", role.config}});
  }
  out << '\n';
  write_toml(out, toml::table{{"role", std::move(role_tables)}});
  out << '\n';
  return out.str();
}

}  // namespace drev
