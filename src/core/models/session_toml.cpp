/*
 * Reads one session table of a log file into a Session through toml++ lookups. The start is
 * required and parsed first, and the end is optional; both go through parse_time_from_toml, so
 * their times may carry an offset. The other fields are taken leniently: a value that is missing,
 * of the wrong kind or out of range is left empty instead of failing.
 */
#include "core/models/session_toml.hpp"

#include <limits>

namespace drev {

namespace {

// The node of the first key present; aliases only count when the earlier key is missing.
const toml::node* first_present(const toml::table& table,
                                std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    if (const toml::node* node = table.get(key)) return node;
  }
  return nullptr;
}

OptionalText text_of(const toml::table& table, std::initializer_list<std::string_view> keys) {
  const toml::node* node = first_present(table, keys);
  if (node == nullptr) return std::nullopt;
  // A key present with another kind of value returns nothing without trying a later alias.
  if (const auto* text = node->as_string()) return text->get();
  return std::nullopt;
}

std::vector<std::string> trackers_of(const toml::table& table) {
  const toml::node* node = table.get("trackers");
  if (node == nullptr) return {};
  if (const auto* text = node->as_string()) return {text->get()};
  std::vector<std::string> trackers;
  if (const auto* array = node->as_array()) {
    for (const toml::node& element : *array) {
      // Non-string elements are skipped; a value that is neither a string nor an array gives an
      // empty list.
      if (const auto* text = element.as_string()) trackers.push_back(text->get());
    }
  }
  return trackers;
}

std::optional<std::int32_t> score_of(const toml::table& table) {
  const toml::node* node = table.get("reflection_score");
  if (node == nullptr) return std::nullopt;
  const auto* integer = node->as_integer();
  if (integer == nullptr) return std::nullopt;
  const std::int64_t value = integer->get();
  // An integer outside 32 bits is dropped, not clamped.
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace

Result<Session> session_from_toml_table(const toml::table& table, Date date, Zone zone) {
  const OptionalText start = text_of(table, {"start"});
  if (!start) return fail("Missing 'start' field in session");
  Session s{.start = DREV_TRY(parse_time_from_toml(*start, date, zone))};
  if (const OptionalText end = text_of(table, {"end"})) {
    s.end = DREV_TRY(parse_time_from_toml(*end, date, zone));
  }
  // An absent id stays empty; no identifier is computed here.
  s.id = text_of(table, {"id"});
  s.title = text_of(table, {"title", "alias"});
  s.role = text_of(table, {"role"});
  s.impact = text_of(table, {"impact", "objective"});
  s.mode = text_of(table, {"mode", "action"});
  s.subject = text_of(table, {"subject"});
  s.trackers = trackers_of(table);
  s.note = text_of(table, {"note"});
  s.reflection_score = score_of(table);
  s.reflection = text_of(table, {"reflection"});
  return s;
}

}  // namespace drev
