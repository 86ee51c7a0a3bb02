#include "core/models/toml_document.hpp"

#include <algorithm>
#include <string>

#include "core/base/text.hpp"

namespace drev {

namespace {

// Our files need no dotted keys at all; this bound leaves room for hand edits.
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

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Characters of bare keys, numbers, dates and times.
bool is_word_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         c == '-' || c == '+' || c == ':' || c == '.';
}

// The dots of a run of word characters that separate key parts. The one
// point of a number or a time of day ("1.5", "07:32:00.25") separates none.
size_t key_dots_in_word(std::string_view word) {
  const size_t dots = static_cast<size_t>(std::count(word.begin(), word.end(), '.'));
  const size_t point = word.find('.');
  const bool numeric = dots == 1 && point > 0 && point + 1 < word.size() &&
                       is_digit(word[point - 1]) && is_digit(word[point + 1]);
  return numeric ? 0 : dots;
}

// Where the dots outside strings and comments that separate the parts of
// dotted keys pass `limit`, or npos.
size_t where_key_dots_pass(std::string_view text, size_t limit) {
  size_t dots = 0;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '#') {
      i = std::min(text.find('\n', i), text.size());
    } else if (c == '"' || c == '\'') {
      i = end_of_string(text, i);
    } else if (is_word_char(c)) {
      const size_t begin = i;
      while (i < text.size() && is_word_char(text[i])) ++i;
      dots += key_dots_in_word(text.substr(begin, i - begin));
      if (dots > limit) return begin;
    } else {
      if (c == '.' && ++dots > limit) return i;
      ++i;
    }
  }
  return std::string_view::npos;
}

// Line and column (from 1) of the byte at `offset`.
std::string position_of(std::string_view text, size_t offset) {
  const std::string_view before = text.substr(0, offset);
  const size_t line = static_cast<size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
  const size_t line_start = before.rfind('\n');
  const size_t column = line_start == std::string_view::npos ? offset + 1 : offset - line_start;
  return cat("(line ", line, ", column ", column, ")");
}

}  // namespace

std::string located(std::string message, const toml::node& node) {
  const toml::source_position& begin = node.source().begin;
  if (begin.line == 0) return message;
  return cat(message, " (line ", begin.line, ", column ", begin.column, ")");
}

Result<toml::table> parse_toml_document(std::string_view text) {
  if (const size_t past = where_key_dots_pass(text, kMaxKeyDots); past != std::string_view::npos) {
    return fail(cat("Too many dotted keys: more than ", kMaxKeyDots, " dots between key parts ",
                    position_of(text, past)));
  }
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& error) {
    const auto& where = error.source().begin;
    return fail(cat(error.description(), " (line ", where.line, ", column ", where.column, ")"));
  }
}

}  // namespace drev
