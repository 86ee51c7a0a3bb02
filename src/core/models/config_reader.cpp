/*
 * Parses config.toml into a Config. from_toml parses the text into a table and hands it to
 * from_table, which needs a "timezone" string naming a zone Zone::find knows, then reads the
 * optional "role" array through role_from_node, one table per role. Errors are located at the
 * offending node, and the first bad role ends the parse.
 */
#include "core/base/text.hpp"
#include "core/models/config.hpp"
#include "core/models/toml_document.hpp"

namespace drev {

namespace {

// `number` is the role's 1-based position, used only in messages. "name" must be a string;
// "config" is optional, stays an empty table when absent, and is copied from the document.
Result<Role> role_from_node(const toml::node& node, size_t number) {
  const auto* table = node.as_table();
  if (table == nullptr) {
    return fail(located(cat("invalid type for role ", number, ": expected a table"), node));
  }
  const toml::node* name = table->get("name");
  if (name == nullptr) {
    return fail(located(cat("missing field 'name' in role ", number), node));
  }
  const auto* name_text = name->as_string();
  if (name_text == nullptr) {
    return fail(
        located(cat("invalid type for 'name' in role ", number, ": expected a string"), *name));
  }
  Role role{name_text->get(), {}};
  if (const toml::node* settings = table->get("config")) {
    const auto* settings_table = settings->as_table();
    if (settings_table == nullptr) {
      return fail(located(cat("invalid type for 'config' in role ", number, ": expected a table"),
                          *settings));
    }
    role.config = *settings_table;
  }
  return role;
}

}  // namespace

Result<Config> Config::from_table(const toml::table& document) {
  const toml::node* timezone = document.get("timezone");
  // A missing field has no node to point at, so this message carries no location.
  if (timezone == nullptr) return fail("missing field 'timezone'");
  const auto* zone_name = timezone->as_string();
  if (zone_name == nullptr) {
    return fail(located("invalid type for 'timezone': expected a string", *timezone));
  }
  auto zone = Zone::find(zone_name->get());
  // Zone::find's own message is kept and located at the timezone value.
  if (!zone) return fail(located(zone.error().message(), *timezone));
  Config config{*zone, {}};
  if (const toml::node* roles = document.get("role")) {
    const auto* array = roles->as_array();
    if (array == nullptr) {
      return fail(located("invalid type for 'role': expected an array of tables", *roles));
    }
    for (size_t i = 0; i < array->size(); ++i) {
      // The position is passed as i + 1, so the first array entry is reported as "role 1".
      config.roles.push_back(DREV_TRY(role_from_node(*array->get(i), i + 1)));
    }
  }
  return config;
}

Result<Config> Config::from_toml(std::string_view text) {
  return from_table(DREV_TRY(parse_toml_document(text)));
}

}  // namespace drev
