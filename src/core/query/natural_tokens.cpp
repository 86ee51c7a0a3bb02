/*
 * Scans the text left to right into number, word and symbol tokens, skipping white space between
 * them. Each token's text is a view into the input, so the tokens are usable only while the input
 * lives. The glued flag records that no space came before a token. Scanning stops at the first
 * unknown word, stray character or over-long number.
 */
#include "core/query/natural_tokens.hpp"

#include <string>

#include "core/base/text.hpp"

namespace drev {

namespace {

// Longer numbers belong to no date or time, and this keeps counts far from overflow.
constexpr std::size_t kMaxDigits = 9;
constexpr std::string_view kSymbols = ":/-.,";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Space, or any of tab, newline, vertical tab, form feed and carriage return, which sit together
// from '\t' to '\r'.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// Bytes of the form 10xxxxxx, which follow the lead byte of a multi-byte UTF-8 character.
bool is_utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

template <class Predicate>
std::size_t run_length(std::string_view text, std::size_t from, Predicate keep) {
  std::size_t end = from;
  while (end < text.size() && keep(text[end])) ++end;
  return end - from;
}

long long value_of_digits(std::string_view digits) {
  long long value = 0;
  // At most nine digits reach here, so the value stays below 1000000000.
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// The whole character starting at `from`, so that a message never splits a
// multi-byte character.
std::string_view character_at(std::string_view text, std::size_t from) {
  return text.substr(from, 1 + run_length(text, from + 1, is_utf8_continuation));
}

}  // namespace

Result<std::vector<Token>> tokenize(std::string_view text) {
  std::vector<Token> tokens;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t spaces = run_length(text, pos, is_space);
    pos += spaces;
    if (pos == text.size()) break;
    // The first token is never glued, even without a leading space. In "3pm" only "pm" is glued.
    Token token{.kind = TokenKind::symbol, .text = {}, .glued = spaces == 0 && !tokens.empty()};
    const char c = text[pos];
    if (is_digit(c)) {
      token.kind = TokenKind::number;
      token.text = text.substr(pos, run_length(text, pos, is_digit));
      if (token.text.size() > kMaxDigits) return fail(cat("number '", token.text, "' is too long"));
      token.number = value_of_digits(token.text);
    } else if (is_letter(c)) {
      token.kind = TokenKind::word;
      token.text = text.substr(pos, run_length(text, pos, is_letter));
      const auto word = look_up_word(token.text);
      if (!word) return fail(cat("unknown word '", token.text, "'"));
      token.word = *word;
    } else if (kSymbols.find(c) != std::string_view::npos) {
      token.text = text.substr(pos, 1);
      token.symbol = c;
    } else {
      return fail(cat("unexpected character '", character_at(text, pos), "'"));
    }
    // Symbols are one byte, and runs end at the first byte of another kind, so scanning resumes
    // right after the token.
    pos += token.text.size();
    tokens.push_back(token);
  }
  return tokens;
}

}  // namespace drev
