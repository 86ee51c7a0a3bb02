/*
 * Turns date or date-time text typed by users into a Date or a ZonedDateTime. The text goes to the
 * natural-language parser with a base of today's local midnight or of now. Failures are wrapped in
 * DateParseError, so callers can tell unreadable text from a reading that gives no usable date.
 * The date-time form also rejects any result that does not fall on today.
 */
#include "core/query/natural_dates.hpp"

#include "core/base/text.hpp"
#include "core/query/natural_lexicon.hpp"
#include "core/query/natural_parser.hpp"

namespace drev {

namespace {

// Absent or blank text, or the given word in any letter case.
bool is_blank_or(std::optional<std::string_view> text, std::string_view word) {
  // Absent text counts as the default, so later dereferences of the optional happen only when text
  // is present.
  if (!text) return true;
  const std::string_view trimmed = trim(*text);
  // Only ASCII letters are folded, so "TODAY" and "Today" both match.
  return trimmed.empty() || ascii_lowercase(trimmed) == word;
}

DateParseResult<ZonedDateTime> parse_against(std::string_view text, const ZonedDateTime& base) {
  auto parsed = parse_natural_text(text, base);
  // The parser's own message becomes the detail, and message() later prefixes it with
  // kNaturalParserName.
  if (!parsed) return std::unexpected(DateParseError::parse_error(parsed.error().message()));
  return *parsed;
}

}  // namespace

std::string DateParseError::message() const {
  if (kind_ == Kind::invalid_date) return cat("Invalid date string: ", detail_);
  return cat(kNaturalParserName, " parse error: ", detail_);
}

DateParseResult<Date> parse_natural_date(std::optional<std::string_view> date_str, Date today,
                                         Zone zone) {
  if (is_blank_or(date_str, "today")) return today;
  // Midnight must name exactly one instant. If the zone skips or repeats 00:00 on that day, this
  // fails as invalid_date before any parsing.
  const auto midnight = resolve_unique_on(today, 0, 0, 0, zone);
  if (!midnight) {
    return std::unexpected(DateParseError::invalid_date(
        cat("Could not convert date ", format_date(today), " to timezone ", zone.name())));
  }
  const auto parsed = parse_against(*date_str, ZonedDateTime{*midnight, zone});
  if (!parsed) return std::unexpected(parsed.error());
  return parsed->local_date();
}

DateParseResult<ZonedDateTime> parse_natural_datetime(std::optional<std::string_view> datetime_str,
                                                      Date today, const ZonedDateTime& now) {
  if (is_blank_or(datetime_str, "now")) return now;
  auto parsed = parse_against(*datetime_str, now);
  if (!parsed) return parsed;
  const Date parsed_date = parsed->local_date();
  // Compares the result's local date in its own zone. "yesterday at 3pm", or "2 hours ago" typed
  // at 01:00, is rejected.
  if (parsed_date == today) return parsed;
  return std::unexpected(DateParseError::invalid_date(
      cat("Parsed time '", *datetime_str, "' resulted in date ", format_date(parsed_date),
          " but expected ", format_date(today),
          ". The --since flag only accepts times on today's date.")));
}

}  // namespace drev
