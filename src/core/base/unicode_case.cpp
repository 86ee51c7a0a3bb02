#include "core/base/unicode_case.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace drev {

namespace {

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

// ASCII text maps byte by byte; only other text needs the full Unicode rules.
// `first_from` and `first_to` are the "A" or "a" of the two alphabets.
std::string ascii_mapped(std::string_view text, char first_from, char first_to) {
  std::string mapped(text);
  for (char& c : mapped) {
    if (c >= first_from && c - first_from < 26) c = static_cast<char>(c - first_from + first_to);
  }
  return mapped;
}

icu::UnicodeString unicode_text(std::string_view text) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

}  // namespace

std::string unicode_lower(std::string_view text) {
  if (is_ascii(text)) return ascii_mapped(text, 'A', 'a');
  std::string lowered;
  unicode_text(text).toLower(icu::Locale::getRoot()).toUTF8String(lowered);
  return lowered;
}

std::string unicode_upper(std::string_view text) {
  if (is_ascii(text)) return ascii_mapped(text, 'a', 'A');
  std::string uppered;
  unicode_text(text).toUpper(icu::Locale::getRoot()).toUTF8String(uppered);
  return uppered;
}

}  // namespace drev
