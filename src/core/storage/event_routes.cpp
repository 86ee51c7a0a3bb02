/*
 * Turns file notifications into ledger events that are sent only once a file has settled. add
 * files targets by directory, and one channel is shared by a ledger's log and plan targets. route
 * picks one .toml path and hands it to hold, which keeps held_ and queue_ in step: each held path
 * has one queue_ entry, keyed by its Held::due. send_due drains queue_ in due order, and send
 * delivers to the live targets of the file's directory.
 */
#include "core/storage/event_routes.hpp"

#include <algorithm>

namespace drev {

namespace fs = std::filesystem;

void EventRoutes::add(const fs::path& logs, const fs::path& plans, EventSender sender) {
  drop_gone_routes();
  auto channel = std::make_shared<const EventSender>(std::move(sender));
  targets_[logs.native()].push_back(Target{channel, StorageEvent::Kind::log_changed});
  // A plan directory that is the log directory as well holds logs.
  if (plans != logs) {
    targets_[plans.native()].push_back(Target{channel, StorageEvent::Kind::plan_changed});
  }
}

void EventRoutes::route(const FileNotification& notification, Clock::time_point now) {
  if (notification.kind == FileNotification::Kind::other) return;
  for (const fs::path& path : notification.paths) {
    // Only the first .toml path whose parent is a routed directory is held, and the rest of the
    // notification is ignored. The parent must match the registered string exactly.
    if (path.extension() == ".toml" && targets_.contains(path.parent_path().native())) {
      hold(path, now);
      return;
    }
  }
}

void EventRoutes::hold(const fs::path& path, Clock::time_point now) {
  const auto [entry, added] = held_.try_emplace(path.native(), Held{now, {}});
  Held& held = entry->second;
  // The stale entry is erased under its old key before due is overwritten, or queue_ would keep
  // it.
  if (!added) queue_.erase(held.due);
  // For example, a first notification at 0 ms is due at 200 ms, and one at 150 ms moves that to
  // 350 ms. Writes every 150 ms keep moving it until now+200 passes first+2000, so the event fires
  // at 2000 ms.
  held.due = Due{std::min(now + kQuiet, held.first + kLongestDelay), arrivals_++};
  queue_.emplace(held.due, path);
}

std::optional<EventRoutes::Clock::time_point> EventRoutes::send_due(Clock::time_point now) {
  while (!queue_.empty() && queue_.begin()->first.first <= now) {
    const fs::path path = std::move(queue_.begin()->second);
    queue_.erase(queue_.begin());
    held_.erase(path.native());
    send(path);
  }
  if (queue_.empty()) return std::nullopt;
  return queue_.begin()->first.first;
}

void EventRoutes::send(const fs::path& path) {
  const auto targets = targets_.find(path.parent_path().native());
  if (targets == targets_.end()) return;
  drop_gone(targets->second);
  for (const Target& target : targets->second) {
    target.channel->send(StorageEvent{target.kind, path});
  }
  if (targets->second.empty()) targets_.erase(targets);
}

void EventRoutes::drop_gone(std::vector<Target>& targets) {
  std::erase_if(targets, [](const Target& target) { return !target.channel->has_audience(); });
}

void EventRoutes::drop_gone_routes() {
  for (auto directory = targets_.begin(); directory != targets_.end();) {
    drop_gone(directory->second);
    directory = directory->second.empty() ? targets_.erase(directory) : std::next(directory);
  }
}

}  // namespace drev
