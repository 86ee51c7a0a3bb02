// Reading a daily log file. Comments, derived lines and unknown keys are
// ignored; the reader never trusts the file to be well formed.

#include <toml++/toml.h>

#include <algorithm>

#include "core/base/text.hpp"
#include "core/base/time_parse.hpp"
#include "core/models/log.hpp"
#include "core/models/session_toml.hpp"

namespace drev {

namespace {

// The reader builds a table for every part of a dotted key and recurses
// through them, so a key of some ten thousand parts overflows the stack. A
// log file needs no dotted keys at all; this bound leaves room for hand edits.
constexpr size_t kMaxKeyDots = 1000;

// The end of the quoted string opening at `open`: basic strings ("...") honour
// backslash escapes, single-line ones end at the line's end at the latest.
size_t end_of_string(std::string_view text, size_t open) {
  const std::string delimiter(3, text[open]);
  const bool multi_line = text.substr(open, 3) == delimiter;
  const bool escapes = text[open] == '"';
  size_t i = open + (multi_line ? 3 : 1);
  while (i < text.size()) {
    if (escapes && text[i] == '\\') {
      i += 2;
    } else if (!multi_line && text[i] == '\n') {
      return i;
    } else if (multi_line ? text.substr(i, 3) == delimiter : text[i] == text[open]) {
      return i + (multi_line ? 3 : 1);
    } else {
      ++i;
    }
  }
  return text.size();
}

// Dots outside strings and comments: the parts of dotted keys (and the points of floats).
size_t key_dots(std::string_view text) {
  size_t dots = 0;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '#') {
      i = std::min(text.find('\n', i), text.size());
    } else if (c == '"' || c == '\'') {
      i = end_of_string(text, i);
    } else {
      if (c == '.') ++dots;
      ++i;
    }
  }
  return dots;
}

Result<toml::table> parse_document(std::string_view text) {
  if (key_dots(text) > kMaxKeyDots) {
    return fail(cat("Too many dotted keys: more than ", kMaxKeyDots, " dots outside strings"));
  }
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& error) {
    const auto& where = error.source().begin;
    return fail(cat(error.description(), " (line ", where.line, ", column ", where.column, ")"));
  }
}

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
  const toml::table document = DREV_TRY(parse_document(text));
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
