#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string_view>

#include "core/models/session.hpp"

namespace drev {

// Reading one session table of a log file, written once for every table
// type that offers toml++'s interface: `get(key)` gives a node or null, and
// a node's `as_string()`, `as_integer()` and `as_array()` give a value with
// `get()` (or an array of nodes) or null.
namespace session_table {

// The node of the first key present; aliases only count when the earlier key is missing.
template <class Table>
auto first_present(const Table& table, std::initializer_list<std::string_view> keys)
    -> decltype(table.get(std::string_view{})) {
  for (std::string_view key : keys) {
    if (auto node = table.get(key)) return node;
  }
  return nullptr;
}

template <class Table>
OptionalText text_of(const Table& table, std::initializer_list<std::string_view> keys) {
  const auto* node = first_present(table, keys);
  if (node == nullptr) return std::nullopt;
  if (const auto* text = node->as_string()) return text->get();
  return std::nullopt;
}

template <class Table>
std::vector<std::string> trackers_of(const Table& table) {
  const auto* node = table.get("trackers");
  if (node == nullptr) return {};
  if (const auto* text = node->as_string()) return {text->get()};
  std::vector<std::string> trackers;
  if (const auto* array = node->as_array()) {
    for (const auto& element : *array) {
      if (const auto* text = element.as_string()) trackers.push_back(text->get());
    }
  }
  return trackers;
}

template <class Table>
std::optional<std::int32_t> score_of(const Table& table) {
  const auto* node = table.get("reflection_score");
  if (node == nullptr) return std::nullopt;
  const auto* integer = node->as_integer();
  if (integer == nullptr) return std::nullopt;
  const std::int64_t value = integer->get();
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace session_table

// Reads one session table of a log file dated `date` in the zone `zone`.
template <class Table>
Result<Session> session_from_table(const Table& table, Date date, Zone zone) {
  using namespace session_table;
  const OptionalText start = text_of(table, {"start"});
  if (!start) return fail("Missing 'start' field in session");
  Session s{.start = DREV_TRY(parse_time_from_toml(*start, date, zone))};
  if (const OptionalText end = text_of(table, {"end"})) {
    s.end = DREV_TRY(parse_time_from_toml(*end, date, zone));
  }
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
