#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/storage/storage_event.hpp"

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

// The storage event a notification means for a ledger whose log and plan
// directories are `logs` and `plans`: a change of a ".toml" file directly in
// one of them. Nothing for other kinds of change or other files.
std::optional<StorageEvent> classify_notification(const FileNotification& notification,
                                                  const std::filesystem::path& logs,
                                                  const std::filesystem::path& plans);

}  // namespace drev
