#pragma once

#include <string_view>
#include <vector>

#include "core/base/text.hpp"
#include "core/base/time_parse.hpp"
#include "core/models/log.hpp"
#include "core/models/session_toml.hpp"

namespace drev::log_file {

// The log of a log file's root table and its session tables, for any table
// type that session_from_table reads.
template <class Table>
Result<Log> log_from_tables(const Table& root, const std::vector<const Table*>& sessions) {
  const auto required_text = [&root](std::string_view key) -> Result<std::string_view> {
    const auto* node = root.get(key);
    const auto* text = node ? node->as_string() : nullptr;
    if (text == nullptr) return fail(cat("Missing '", key, "' field"));
    return std::string_view(text->get());
  };
  const Date date = DREV_TRY(parse_calendar_date(DREV_TRY(required_text("date"))));
  const std::string_view zone_name = DREV_TRY(required_text("timezone"));
  auto zone = Zone::find(zone_name);
  if (!zone) return fail(cat("Invalid timezone '", zone_name, "': ", zone.error().message()));
  Log log{.timeline = {}, .date = date, .timezone = *zone};
  log.timeline.reserve(sessions.size());
  for (const Table* table : sessions) {
    log.timeline.push_back(DREV_TRY(session_from_table(*table, date, *zone)));
  }
  return log;
}

// The fast reader of the layout the writer produces. Nothing when the text
// holds anything else, an error included: the general reader then decides.
std::optional<Log> read_fast(std::string_view text);
// The general reader: any TOML text, with its messages.
Result<Log> read_general(std::string_view text);

}  // namespace drev::log_file
