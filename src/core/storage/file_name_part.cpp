/*
 * Checks a name before it becomes part of a file name. It refuses ".", "..", a refused empty name,
 * any byte is_forbidden flags, and UTF-8 C1 controls. The message it returns states the rule.
 */
#include "core/storage/file_name_part.hpp"

#include <algorithm>

#include "core/base/text.hpp"

namespace drev {

namespace {

bool is_forbidden(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  return c < 0x20 || c == 0x7F || ch == '/' || ch == '\\';
}

// U+0080 to U+009F, the C1 control characters, in UTF-8.
bool has_c1_control(std::string_view name) {
  // Scans adjacent byte pairs, since C1 controls are encoded as 0xC2 followed by 0x80–0x9F (U+0085
  // is C2 85). A final lone byte cannot start one.
  for (size_t i = 0; i + 1 < name.size(); ++i) {
    const auto lead = static_cast<unsigned char>(name[i]);
    const auto next = static_cast<unsigned char>(name[i + 1]);
    if (lead == 0xC2 && next >= 0x80 && next <= 0x9F) return true;
  }
  return false;
}

}  // namespace

Result<void> check_file_name_part(std::string_view what, std::string_view name,
                                  EmptyName empty) {
  const bool refused_empty = name.empty() && empty == EmptyName::Refused;
  if (refused_empty || name == "." || name == ".." ||
      std::any_of(name.begin(), name.end(), is_forbidden) || has_c1_control(name)) {
    // An allowed empty name never reaches this branch, so the empty rule is named only when empty
    // names are refused.
    const std::string_view rule = empty == EmptyName::Refused
                                      ? "must not be empty, \".\" or \"..\""
                                      : "must not be \".\" or \"..\"";
    return fail(cat("Invalid ", what, " ", debug_quoted(name), ": it names a file, so it ", rule,
                    " and must not hold \"/\", \"\\\", NUL or control characters"));
  }
  return {};
}

}  // namespace drev
