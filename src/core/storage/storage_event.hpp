#pragma once

#include <filesystem>
#include <string_view>

namespace drev {

// A change to a daily log or a plan file of a watched ledger. The path is the
// file's full path under the watched directory's canonical path.
struct StorageEvent {
  enum class Kind { log_changed, plan_changed };

  Kind kind = Kind::log_changed;
  std::filesystem::path path;

  bool operator==(const StorageEvent&) const = default;
};

// "log_changed" or "plan_changed".
constexpr std::string_view event_type_name(StorageEvent::Kind kind) {
  return kind == StorageEvent::Kind::log_changed ? "log_changed" : "plan_changed";
}

}  // namespace drev
