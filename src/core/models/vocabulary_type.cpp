/*
 * Maps VocabularyType values to and from their spellings. Parsing also accepts the other names in
 * the table, and its error lists every accepted spelling.
 */
#include <array>

#include "core/base/text.hpp"
#include "core/models/remote.hpp"

namespace drev {

namespace {

// One accepted spelling and the type it reads as; several spellings can share one type.
struct Spelling {
  std::string_view text;
  VocabularyType type;
};

// In the order the error for an unknown spelling lists them; "objective" and
// "action" are other names remote files may use.
constexpr std::array kSpellings{
    Spelling{"tracker", VocabularyType::Tracker}, Spelling{"role", VocabularyType::Role},
    Spelling{"impact", VocabularyType::Impact},   Spelling{"objective", VocabularyType::Impact},
    Spelling{"action", VocabularyType::Mode},     Spelling{"mode", VocabularyType::Mode},
    Spelling{"subject", VocabularyType::Subject},
};

}  // namespace

std::string_view vocabulary_type_name(VocabularyType type) {
  switch (type) {
    case VocabularyType::Tracker: return "tracker";
    case VocabularyType::Role: return "role";
    case VocabularyType::Impact: return "impact";
    case VocabularyType::Mode: return "mode";
    case VocabularyType::Subject: return "subject";
  }
  // Reached only for a value outside the listed enumerators.
  return "";
}

Result<VocabularyType> vocabulary_type_from(std::string_view spelling) {
  std::string expected;
  for (const Spelling& known : kSpellings) {
    if (known.text == spelling) return known.type;
    // The list grows as the scan runs, so a miss names every spelling in table order, for example
    // "`tracker`, `role`, ...".
    expected += cat(expected.empty() ? "" : ", ", "`", known.text, "`");
  }
  return fail(cat("unknown variant `", spelling, "`, expected one of ", expected));
}

}  // namespace drev
