// Reading a daily log file. Comments, derived lines and unknown keys are
// ignored; the reader never trusts the file to be well formed.

#include "core/base/text.hpp"
#include "core/base/time_parse.hpp"
#include "core/models/log.hpp"
#include "core/models/session_toml.hpp"
#include "core/models/toml_document.hpp"

namespace drev {

namespace {

Result<std::string_view> required_text(const toml::table& document, std::string_view key) {
  const toml::node* node = document.get(key);
  const auto* text = node ? node->as_string() : nullptr;
  if (text == nullptr) return fail(cat("Missing '", key, "' field"));
  return std::string_view(text->get());
}

Result<Zone> zone_named(std::string_view name) {
  auto zone = Zone::find(name);
  if (!zone) return fail(cat("Invalid timezone '", name, "': ", zone.error().message()));
  return *zone;
}

// The session array: under "session", or under the older key "timeline".
const toml::array* session_array(const toml::table& document) {
  const toml::node* node = document.get("session");
  if (node == nullptr) node = document.get("timeline");
  return node ? node->as_array() : nullptr;
}

}  // namespace

Result<Log> Log::from_log_file(std::string_view text) {
  const toml::table document = DREV_TRY(parse_toml_document(text));
  const Date date = DREV_TRY(parse_date(DREV_TRY(required_text(document, "date"))));
  const Zone zone = DREV_TRY(zone_named(DREV_TRY(required_text(document, "timezone"))));
  Log log{.timeline = {}, .date = date, .timezone = zone};
  if (const toml::array* sessions = session_array(document)) {
    for (const toml::node& element : *sessions) {
      if (const toml::table* table = element.as_table()) {
        log.timeline.push_back(DREV_TRY(session_from_toml_table(*table, date, zone)));
      }
    }
  }
  return log;
}

}  // namespace drev
