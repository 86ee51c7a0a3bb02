#pragma once

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace drev {

// One change reported by the operating system, with the paths it concerns.
struct FileNotification {
  enum class Kind { created, removed, data_modified, renamed, other };

  Kind kind = Kind::other;
  std::vector<std::filesystem::path> paths;
};

// A fault of the notification facility itself (lost notifications, a watched
// directory gone); reported, never fatal.
struct WatchProblem {
  std::string description;
};

using WatchReport = std::variant<FileNotification, WatchProblem>;

}  // namespace drev
