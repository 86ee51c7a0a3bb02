#pragma once

#include <vector>

#include "core/base/error.hpp"
#include "core/query/natural_expression.hpp"
#include "core/query/natural_tokens.hpp"

namespace drev {

// Reads the tokens as one expression:
//   now
//   <count> seconds|minutes|hours ago
//   <day> [[at] <time>]
//   <time> [<day>]
// where <day> is today, yesterday, tomorrow, last|next <weekday>,
// <count> days|weeks ago, <month> <day>[,] [<year>], <day>[st] [of] <month>[,] [<year>],
// year-month-day (2025-08-03) or day/month[/year] (03/04/2025 is 3 April), and
// <time> is noon, midnight, 14:30[:15], 3pm or 3:15pm. A count is a number or "a"/"an".
Result<NaturalExpression> parse_expression(const std::vector<Token>& tokens);

}  // namespace drev
