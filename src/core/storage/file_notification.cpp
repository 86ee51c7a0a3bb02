#include "core/storage/file_notification.hpp"

namespace drev {

namespace fs = std::filesystem;

namespace {

bool is_content_change(FileNotification::Kind kind) {
  return kind != FileNotification::Kind::other;
}

// The parent as the watcher names it; a directory that can no longer be
// resolved (moved away, removed) is taken as written.
fs::path resolved_parent(const fs::path& path) {
  std::error_code error;
  fs::path parent = fs::canonical(path.parent_path(), error);
  return error ? path.parent_path() : parent;
}

}  // namespace

std::optional<StorageEvent> classify_notification(const FileNotification& notification,
                                                  const fs::path& logs, const fs::path& plans) {
  if (!is_content_change(notification.kind)) return std::nullopt;
  for (const fs::path& path : notification.paths) {
    if (path.extension() != ".toml") continue;
    const fs::path parent = resolved_parent(path);
    if (parent == logs) return StorageEvent{StorageEvent::Kind::log_changed, path};
    if (parent == plans) return StorageEvent{StorageEvent::Kind::plan_changed, path};
  }
  return std::nullopt;
}

}  // namespace drev
