#pragma once

#include <string_view>

#include "core/base/error.hpp"
#include "core/base/time.hpp"

namespace drev {

// The name this parser's errors are shown under: "<name> parse error: <message>".
inline constexpr std::string_view kNaturalParserName = "Natural date";

// Reads everyday date and time text ("yesterday", "last monday", "April 1",
// "2 hours ago", "3pm", "03/04/2025" meaning 3 April) relative to `base`, and
// returns a date-time in the base's zone. Relative forms count from the base;
// a bare time of day is on the base's local day; a bare day starts at its
// midnight. Numeric dates are day/month[/year] or year-month-day. Anything
// else is an error, never a guess; natural_grammar.hpp has the full grammar.
Result<ZonedDateTime> parse_natural_text(std::string_view text, const ZonedDateTime& base);

}  // namespace drev
