#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/base/error.hpp"
#include "core/storage/file_notification.hpp"

namespace drev {

// The directories of an inotify instance, by watch descriptor.
using WatchedDirectories = std::unordered_map<int, std::filesystem::path>;

// Turns a buffer of raw inotify events into reports. Paths are the watched
// directory joined with the entry's name; a watch that ended (its directory
// removed or moved) is reported as a problem and forgotten. Changes to sub-directories
// themselves are no file changes and are left out.
std::vector<WatchReport> decode_inotify_events(std::span<const std::byte> buffer,
                                               WatchedDirectories& directories);

// One inotify instance watching directories (not their sub-directories) for
// files created, written, removed and renamed. Safe to use from two threads:
// one adding watches, one waiting.
class Inotify {
 public:
  static Result<std::unique_ptr<Inotify>> open();
  ~Inotify();
  Inotify(const Inotify&) = delete;
  Inotify& operator=(const Inotify&) = delete;

  // Watching a directory twice is watching it once.
  Result<void> watch_directory(const std::filesystem::path& directory);

  // Waits at most `timeout` (forever without one) for notifications and
  // returns what arrived; nothing when the time ran out.
  std::vector<WatchReport> wait(std::optional<std::chrono::milliseconds> timeout);

 private:
  explicit Inotify(int fd) : fd_(fd) {}

  const int fd_;
  std::mutex mutex_;  // guards directories_
  WatchedDirectories directories_;
};

}  // namespace drev
