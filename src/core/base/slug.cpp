#include "core/base/slug.hpp"

#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>

namespace drev {

namespace {

// Transliterators are costly to build and not meant for sharing between
// threads, so each thread keeps its own.
const icu::Transliterator* to_ascii() {
  thread_local const std::unique_ptr<icu::Transliterator> transliterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> made(icu::Transliterator::createInstance(
        "Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
    return U_SUCCESS(status) ? std::move(made) : nullptr;
  }();
  return transliterator.get();
}

// The ASCII reading of one non-ASCII character; a "\x80" byte (a character
// that is no separator, letter or digit) where there is none.
std::string transliterated(UChar32 c) {
  const icu::Transliterator* transliterator = to_ascii();
  if (transliterator == nullptr || c < 0) return "\x80";
  icu::UnicodeString text(c);
  transliterator->transliterate(text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

class SlugBuilder {
 public:
  void add(char ch) {
    if (ch >= 'a' && ch <= 'z') {
      append(ch);
    } else if (ch >= 'A' && ch <= 'Z') {
      append(static_cast<char>(ch - 'A' + 'a'));
    } else if (ch >= '0' && ch <= '9') {
      append(ch);
    } else if (!after_separator_) {
      out_ += '-';
      after_separator_ = true;
    }
  }

  std::string finish() && {
    if (!out_.empty() && out_.back() == '-') out_.pop_back();
    return std::move(out_);
  }

 private:
  void append(char ch) {
    out_ += ch;
    after_separator_ = false;
  }

  std::string out_;
  bool after_separator_ = true;
};

}  // namespace

std::string slugify(std::string_view text) {
  SlugBuilder slug;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    if (bytes[i] < 0x80) {
      slug.add(static_cast<char>(bytes[i++]));
      continue;
    }
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    // Anything still outside ASCII after transliteration counts as a separator.
    for (char ch : transliterated(c)) slug.add(static_cast<unsigned char>(ch) < 0x80 ? ch : '-');
  }
  return std::move(slug).finish();
}

}  // namespace drev
