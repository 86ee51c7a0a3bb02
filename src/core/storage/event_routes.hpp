#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/storage/event_channel.hpp"
#include "core/storage/file_notification.hpp"

namespace drev {

// The watched ledgers and where their events go. A change of a ".toml" file
// directly in a ledger's log or plan directory becomes an event for that
// ledger's channel. An event is held back until a window of 200 ms from the
// first notification of its path has passed: an editor's bursts of writes
// become one event, sent once the file has settled, so a reader woken by it
// sees the finished file. The cost of a notification does not grow with the
// number of routes; routes whose stream is gone for good are dropped. Not
// synchronised: the change watcher guards it.
class EventRoutes {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kWindow{200};

  // A ledger's log and plan directories, as the notifications name them, and
  // the channel of its stream.
  void add(const std::filesystem::path& logs, const std::filesystem::path& plans,
           EventSender sender);

  // Holds back an event for the file the notification concerns, if it is one
  // of a route's, unless one for the same path is already waiting.
  void route(const FileNotification& notification, Clock::time_point now);

  // Sends the events whose window has passed by `now`; gives when the next
  // window ends, if any event is still held.
  std::optional<Clock::time_point> send_due(Clock::time_point now);

 private:
  struct Target {
    std::shared_ptr<const EventSender> channel;  // shared by a route's two targets
    StorageEvent::Kind kind;
  };
  // When a held event is due; the arrival number orders events due together.
  using Due = std::pair<Clock::time_point, std::uint64_t>;

  void hold(const std::filesystem::path& path, Clock::time_point now);
  void send(const std::filesystem::path& path);
  // Routes whose channel nobody reads and nobody can subscribe to any more.
  static void drop_gone(std::vector<Target>& targets);
  void drop_gone_routes();

  std::unordered_map<std::string, std::vector<Target>> targets_;  // by directory
  std::unordered_map<std::string, Due> held_;                     // by file path
  std::map<Due, std::filesystem::path> queue_;                    // held paths by due time
  std::uint64_t arrivals_ = 0;
};

}  // namespace drev
