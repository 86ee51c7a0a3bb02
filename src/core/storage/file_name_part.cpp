#include "core/storage/file_name_part.hpp"

#include <algorithm>

#include "core/base/text.hpp"

namespace drev {

namespace {

bool is_forbidden(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  return c < 0x20 || c == 0x7F || ch == '/' || ch == '\\';
}

}  // namespace

Result<void> check_file_name_part(std::string_view what, std::string_view name) {
  if (name.empty() || name == "." || name == ".." ||
      std::any_of(name.begin(), name.end(), is_forbidden)) {
    return fail(cat("Invalid ", what, " ", debug_quoted(name),
                    ": it names a file, so it must not be empty, \".\" or \"..\" and must not "
                    "hold \"/\", \"\\\", NUL or control characters"));
  }
  return {};
}

}  // namespace drev
