/*
 * Finds the user's home directory, from $HOME or else the password database, and uses it to expand
 * a leading tilde.
 */
#include "core/storage/home_directory.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace drev {

std::optional<std::filesystem::path> home_directory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no size to suggest; the buffer is then 16384 bytes.
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  // A lookup error, no entry or an empty pw_dir each give nullopt.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') {
    return std::nullopt;
  }
  return std::filesystem::path(found->pw_dir);
}

std::filesystem::path expand_home(const std::filesystem::path& path) {
  const std::string& text = path.native();
  // "~name/x" stays as it is, because its second character is not '/'.
  if (!text.starts_with('~') || (text.size() > 1 && text[1] != '/')) return path;
  const auto home = home_directory();
  if (!home) return path;
  // "~//x" is "~/x": the rest must stay relative, or joining would drop the home.
  const auto rest = text.find_first_not_of('/', 1);
  // "~" and "~///" both yield the home directory itself.
  return rest == std::string::npos ? *home : *home / text.substr(rest);
}

}  // namespace drev
