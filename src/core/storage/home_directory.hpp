#pragma once

#include <filesystem>
#include <optional>

namespace drev {

// $HOME when set and not empty, else the password database entry of the
// current user.
std::optional<std::filesystem::path> home_directory();

}  // namespace drev
