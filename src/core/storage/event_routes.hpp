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
// ledger's channel. An event is held back until its path has had no
// notification for 200 ms: an editor's bursts of writes, and a slow save,
// become one event sent once the file has settled, so a reader woken by it
// sees the finished file. A file written without pause still gives an event
// every 2 s. The cost of a notification does not grow with the number of
// routes; routes whose stream is gone for good are dropped. Not
// synchronised: the change watcher guards it.
class EventRoutes {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kQuiet{200};
  static constexpr std::chrono::milliseconds kLongestDelay{2000};

  // A ledger's log and plan directories, as the notifications name them, and
  // the channel of its stream.
  void add(const std::filesystem::path& logs, const std::filesystem::path& plans,
           EventSender sender);

  // Holds back an event for the file the notification concerns, if it is one
  // of a route's; one already waiting for the path waits longer instead.
  void route(const FileNotification& notification, Clock::time_point now);

  // Sends the events due by `now`; gives when the next one is due, if any
  // event is still held.
  std::optional<Clock::time_point> send_due(Clock::time_point now);

 private:
  struct Target {
    std::shared_ptr<const EventSender> channel;  // shared by a route's two targets
    StorageEvent::Kind kind;
  };
  // When a held event is due; the arrival number orders events due together.
  using Due = std::pair<Clock::time_point, std::uint64_t>;
  struct Held {
    Clock::time_point first;  // the first notification since the last event
    Due due;
  };

  void hold(const std::filesystem::path& path, Clock::time_point now);
  void send(const std::filesystem::path& path);
  // Routes whose channel nobody reads and nobody can subscribe to any more.
  static void drop_gone(std::vector<Target>& targets);
  void drop_gone_routes();

  std::unordered_map<std::string, std::vector<Target>> targets_;  // by directory
  std::unordered_map<std::string, Held> held_;                    // by file path
  std::map<Due, std::filesystem::path> queue_;                    // held paths by due time
  std::uint64_t arrivals_ = 0;
};

}  // namespace drev
