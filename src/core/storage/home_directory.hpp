#pragma once

#include <filesystem>
#include <optional>

namespace drev {

// $HOME when set and not empty, else the password database entry of the
// current user.
std::optional<std::filesystem::path> home_directory();

// "~" and "~/rest" with the home directory in place of the tilde; any other
// path (also "~name/rest") as it is, and so is every path when there is no
// home directory.
std::filesystem::path expand_home(const std::filesystem::path& path);

}  // namespace drev
