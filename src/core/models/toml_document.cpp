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

}  // namespace

std::string located(std::string message, const toml::node& node) {
  const toml::source_position& begin = node.source().begin;
  if (begin.line == 0) return message;
  return cat(message, " (line ", begin.line, ", column ", begin.column, ")");
}

Result<toml::table> parse_toml_document(std::string_view text) {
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

}  // namespace drev
