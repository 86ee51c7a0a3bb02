#pragma once

#include <string_view>
#include <vector>

#include "core/base/error.hpp"
#include "core/query/natural_lexicon.hpp"

// Splits everyday date and time text into numbers, known words and the few
// punctuation marks the grammar uses.
namespace drev {

enum class TokenKind { number, word, symbol };

struct Token {
  TokenKind kind;
  std::string_view text;  // as typed; points into the tokenized text
  bool glued;             // no white space before it ("3pm", "09:30")
  long long number = 0;   // for numbers
  Word word{};            // for words
  char symbol = 0;        // for symbols: one of ':', '/', '-', '.', ','

  bool is_word(WordKind kind_wanted) const {
    return kind == TokenKind::word && word.kind == kind_wanted;
  }
  bool is_glued_symbol(char wanted) const {
    return kind == TokenKind::symbol && glued && symbol == wanted;
  }
  std::size_t digits() const { return text.size(); }
};

// Fails on an unknown word ("unknown word 'banana'"), a character outside the
// grammar, or a number too long to be part of a date or time.
Result<std::vector<Token>> tokenize(std::string_view text);

}  // namespace drev
