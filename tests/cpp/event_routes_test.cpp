/*
 * Tests EventRoutes, which maps file notifications under a ledger's logs and plans directories to
 * StorageEvents on that ledger's sender, and the inotify decoding that feeds it. route records a
 * notification with its time. send_due, called with a later time, sends the events that have
 * waited long enough and returns when the next one falls due, or nullopt when nothing is waiting.
 * Routing is driven with synthetic FileNotifications and explicit clock values, so no real watch
 * or sleep is needed. The last case builds a kernel-format inotify buffer by hand and checks what
 * decode_inotify_events reports and how it prunes its directory map.
 */
#include "core/storage/event_routes.hpp"

#include <doctest/doctest.h>
#include <sys/inotify.h>

#include <cstring>

#include "core/storage/inotify.hpp"

namespace drev {

namespace {

using std::chrono::milliseconds;
using Path = std::filesystem::path;
using Kind = FileNotification::Kind;

const Path kLogs = "/ledger/logs";
const Path kPlans = "/ledger/plans";

FileNotification written(const Path& path) {
  // A notification carries a list of paths; the tests take the last one as the path the event
  // names, which for a rename is the destination.
  return FileNotification{Kind::data_modified, {path}};
}

// Everything the receiver has now.
std::vector<StorageEvent> drain(EventReceiver& receiver) {
  std::vector<StorageEvent> events;
  while (true) {
    auto received = receiver.receive(milliseconds(0));
    auto* event = std::get_if<StorageEvent>(&received);
    // Stops at the first result that is not an event, which with a zero timeout is the timeout
    // once the buffer is empty.
    if (event == nullptr) return events;
    events.push_back(*event);
  }
}

// A raw inotify event as the kernel lays it out, the name padded with NULs.
void append_raw(std::vector<std::byte>& buffer, int wd, std::uint32_t mask, std::string name) {
  // Pads to the next multiple of 8 with at least one NUL so the name stays terminated: 15
  // characters become 16, 3 become 8 and 8 become 16, while an empty name keeps len 0.
  if (!name.empty()) name.resize(name.size() + 8 - name.size() % 8, '\0');
  inotify_event event{};
  event.wd = wd;
  event.mask = mask;
  event.len = static_cast<std::uint32_t>(name.size());
  const auto* header = reinterpret_cast<const std::byte*>(&event);
  // The header is copied byte for byte with the name directly after it, matching the packed layout
  // read() returns.
  buffer.insert(buffer.end(), header, header + sizeof event);
  const auto* text = reinterpret_cast<const std::byte*>(name.data());
  buffer.insert(buffer.end(), text, text + name.size());
}

}  // namespace

// A watched ledger: its routes and the receiving end of its stream.
struct Watched {
  EventRoutes routes;
  EventSender sender{10};
  // Declared after sender, so sender is already constructed when subscribe is called on it.
  EventReceiver receiver = sender.subscribe();

  Watched() { routes.add(kLogs, kPlans, sender); }
};

TEST_CASE("only a change of a .toml file directly in the log or plan directory is an event") {
  using LogOrPlan = std::optional<StorageEvent::Kind>;
  // Rejected: kind other, dotted temporary names, names not ending in .toml, a bare '.toml' name,
  // files in subdirectories and files outside the two directories.
  const struct {
    FileNotification notification;
    LogOrPlan expected;
  } cases[] = {
      {written(kLogs / "2025-03-01.toml"), StorageEvent::Kind::log_changed},
      {{Kind::removed, {kPlans / "work.20250101.toml"}}, StorageEvent::Kind::plan_changed},
      {{Kind::renamed, {"/elsewhere/x.toml", kLogs / "x.toml"}}, StorageEvent::Kind::log_changed},
      {{Kind::other, {kLogs / "2025-03-01.toml"}}, std::nullopt},
      {written(kLogs / ".2025-03-01.toml.k3j5x8q0z1.tmp"), std::nullopt},
      {written(kLogs / "notes.txt"), std::nullopt},
      {written(kLogs / ".toml"), std::nullopt},
      {written(kPlans / "sub" / "x.toml"), std::nullopt},
      {written("/ledger/config.toml"), std::nullopt},
  };
  for (const auto& c : cases) {
    CAPTURE(c.notification.paths.back());
    Watched watched;
    const auto start = EventRoutes::Clock::now();
    watched.routes.route(c.notification, start);
    // An hour later is past any waiting window, so every pending event is sent.
    watched.routes.send_due(start + std::chrono::hours(1));
    const auto events = drain(watched.receiver);
    REQUIRE(events.size() == (c.expected ? 1 : 0));
    if (c.expected) {
      CHECK(events[0] == StorageEvent{*c.expected, c.notification.paths.back()});
    }
  }
}

TEST_CASE("each ledger gets the events of its own directories, however many streams there are") {
  Watched watched;
  const Path other_logs = "/other/logs";
  for (int stream = 0; stream < 1000; ++stream) {
    EventSender dropped(10);  // as start_watching leaves a stream nobody reads any more
    // Each of these streams is registered for /other and its only receiver is discarded at once;
    // routing must still reach the live stream added after them.
    watched.routes.add(other_logs, "/other/plans", dropped);
    dropped.subscribe();
  }
  EventSender other(10);
  auto other_receiver = other.subscribe();
  watched.routes.add(other_logs, "/other/plans", other);
  const auto start = EventRoutes::Clock::now();
  watched.routes.route(written(other_logs / "x.toml"), start);
  watched.routes.route(written(kLogs / "y.toml"), start);
  watched.routes.send_due(start + std::chrono::hours(1));
  // Each event reaches only the sender registered for its directory.
  CHECK(drain(watched.receiver) ==
        std::vector{StorageEvent{StorageEvent::Kind::log_changed, kLogs / "y.toml"}});
  CHECK(drain(other_receiver) ==
        std::vector{StorageEvent{StorageEvent::Kind::log_changed, other_logs / "x.toml"}});
}

TEST_CASE("an event waits until its path has had no notification for the window") {
  Watched watched;
  auto& [routes, sender, receiver] = watched;
  const auto start = EventRoutes::Clock::now();
  const Path log = kLogs / "2025-03-01.toml";
  const Path plan = kPlans / "work.20250101.toml";

  // The window is 200 ms and restarts with each notification of the same path: the log, noticed at
  // 0 and again at 150, is due at 350, while the plan, noticed at 50, is due at 250.
  routes.route(written(log), start);
  routes.route(written(plan), start + milliseconds(50));
  routes.route(written(log), start + milliseconds(150));
  // At 249 nothing is due, and the returned time is the earliest deadline, 250.
  CHECK(routes.send_due(start + milliseconds(249)) == start + milliseconds(250));
  CHECK(drain(receiver).empty());

  // Sending the plan returns the log's deadline as the next one; once the log goes at 350, nothing
  // is pending.
  CHECK(routes.send_due(start + milliseconds(250)) == start + milliseconds(350));
  CHECK(drain(receiver) == std::vector{StorageEvent{StorageEvent::Kind::plan_changed, plan}});
  CHECK(routes.send_due(start + milliseconds(350)) == std::nullopt);
  CHECK(drain(receiver) == std::vector{StorageEvent{StorageEvent::Kind::log_changed, log}});
}

TEST_CASE("a file written without a pause still gives an event every two seconds") {
  Watched watched;
  auto& [routes, sender, receiver] = watched;
  const auto start = EventRoutes::Clock::now();
  const Path log = kLogs / "2025-03-01.toml";
  std::vector<milliseconds> sent_at;
  // A notification every 100 ms never leaves a 200 ms gap, so only the two-second ceiling fires:
  // at 2000 counted from the first notification at 0, then at 4100 counted from the first
  // notification after that send, at 2100.
  for (milliseconds at(0); at <= milliseconds(4500); at += milliseconds(100)) {
    routes.route(written(log), start + at);
    routes.send_due(start + at);
    if (!drain(receiver).empty()) sent_at.push_back(at);
  }
  CHECK(sent_at == std::vector{milliseconds(2000), milliseconds(4100)});
}

TEST_CASE("raw inotify events become notifications and reported problems") {
  WatchedDirectories directories{{1, kLogs}, {2, kPlans}};
  std::vector<std::byte> buffer;
  append_raw(buffer, 1, IN_MOVED_TO, "2025-03-01.toml");
  append_raw(buffer, 1, IN_CREATE | IN_ISDIR, "sub");
  // Overflow carries wd -1, as the kernel sends it.
  append_raw(buffer, -1, IN_Q_OVERFLOW, "");
  append_raw(buffer, 1, IN_IGNORED, "");
  append_raw(buffer, 1, IN_MODIFY, "2025-03-02.toml");  // the watch has ended
  append_raw(buffer, 2, IN_MOVE_SELF, "");
  append_raw(buffer, 2, IN_CREATE, "a.toml");  // in the directory under its new name
  append_raw(buffer, 2, IN_IGNORED, "");      // the moved directory removed

  const auto reports = decode_inotify_events(buffer, directories);
  // Eight raw events give four reports: the rename, the overflow and one end-of-watch problem per
  // directory. The new subdirectory, events after a watch has ended and the second IN_IGNORED for
  // the moved directory yield nothing.
  REQUIRE(reports.size() == 4);
  const auto& moved = std::get<FileNotification>(reports[0]);
  CHECK(moved.kind == Kind::renamed);
  // IN_MOVED_TO becomes a rename carrying only the destination path.
  CHECK(moved.paths == std::vector{kLogs / "2025-03-01.toml"});
  CHECK(std::get<WatchProblem>(reports[1]).description ==
        "inotify queue overflowed; some changes were not reported");
  CHECK(std::get<WatchProblem>(reports[2]).description ==
        "stopped watching /ledger/logs: the directory was removed");
  CHECK(std::get<WatchProblem>(reports[3]).description ==
        "stopped watching /ledger/plans: the directory was moved");
  // Both watch descriptors leave the map once their watch has ended.
  CHECK(directories.empty());
}

}  // namespace drev
