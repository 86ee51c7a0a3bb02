/*
 * Runs the three stages in order: tokens, then an expression tree, then its value against the
 * base. It stops at the first failure.
 */
#include "core/query/natural_parser.hpp"

#include "core/query/natural_evaluate.hpp"
#include "core/query/natural_grammar.hpp"
#include "core/query/natural_tokens.hpp"

namespace drev {

Result<ZonedDateTime> parse_natural_text(std::string_view text, const ZonedDateTime& base) {
  const auto tokens = DREV_TRY(tokenize(text));
  return evaluate(DREV_TRY(parse_expression(tokens)), base);
}

}  // namespace drev
