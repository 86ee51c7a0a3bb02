#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/storage/event_channel.hpp"
#include "core/storage/file_notification.hpp"

namespace drev {

// The watched ledgers and where their events go. An event is held back
// until a window of 200 ms from the first notification of its path has
// passed: an editor's bursts of writes become one event, sent once the file
// has settled, so a reader woken by it sees the finished file. Not
// synchronised: the change watcher guards it.
class EventRoutes {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kWindow{200};

  // A ledger's log and plan directories and the channel of its stream.
  void add(std::filesystem::path logs, std::filesystem::path plans, EventSender sender);

  // Holds back the event the notification means for each route, unless one
  // for the same path is already waiting there.
  void route(const FileNotification& notification, Clock::time_point now);

  // Sends the events whose window has passed by `now`; gives when the next
  // window ends, if any event is still held.
  std::optional<Clock::time_point> send_due(Clock::time_point now);

 private:
  struct Held {
    StorageEvent event;
    Clock::time_point due;
  };
  struct Route {
    std::filesystem::path logs;
    std::filesystem::path plans;
    EventSender sender;
    std::vector<Held> held;  // in arrival order, so also in order of due time
  };

  std::vector<Route> routes_;
};

}  // namespace drev
