/*
 * Keeps one process-wide inotify instance and a detached thread that waits on it. The thread
 * routes each file notification to the ledgers' event channels and sends routed events once they
 * fall due. Each spawn_filesystem_watcher call adds watches for one ledger's logs and plans
 * directories and a route to a new channel's sender. The watching mutex keeps registrations whole,
 * and routes_lock guards the routes shared by the thread and registrations.
 */
#include "core/storage/change_watcher.hpp"

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <thread>

#include "core/storage/event_routes.hpp"
#include "core/storage/file_io.hpp"
#include "core/storage/inotify.hpp"

namespace drev {

namespace fs = std::filesystem;

namespace {

using Clock = EventRoutes::Clock;

// The process-wide watcher. Never destroyed: its thread runs until the
// process ends.
struct Watcher {
  std::unique_ptr<Inotify> inotify;
  std::mutex watching;  // one ledger's watches and route are added at a time
  std::mutex routes_lock;
  EventRoutes routes;
};

void report(const WatchProblem& problem) {
  // One write, so that the line is not torn by other output.
  const std::string line = "[drev-core] Filesystem watcher error: " + problem.description + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

std::optional<std::chrono::milliseconds> time_until(std::optional<Clock::time_point> due) {
  if (!due) return std::nullopt;
  // Rounded up so the wait never ends before the due time. A due time already past gives zero.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

[[noreturn]] void consume(Watcher& watcher) {
  std::optional<Clock::time_point> next_due;
  while (true) {
    const auto reports = watcher.inotify->wait(time_until(next_due));
    for (const WatchReport& item : reports) {
      // Problems are written before routes_lock is taken, so output to stderr never holds up a
      // registration.
      if (const auto* problem = std::get_if<WatchProblem>(&item)) report(*problem);
    }
    std::lock_guard lock(watcher.routes_lock);
    // One timestamp for the whole batch, used both for routing and for deciding what is due.
    const Clock::time_point now = Clock::now();
    for (const WatchReport& item : reports) {
      if (const auto* change = std::get_if<FileNotification>(&item)) {
        watcher.routes.route(*change, now);
      }
    }
    // The returned due time, if any, bounds the next wait.
    next_due = watcher.routes.send_due(now);
  }
}

Result<Watcher*> start_watcher() {
  auto inotify = Inotify::open();
  if (!inotify) return fail(std::move(inotify.error()).context("Failed to create watcher"));
  auto watcher = std::make_unique<Watcher>();
  watcher->inotify = std::move(*inotify);
  try {
    // The thread holds a reference to the Watcher, which is released below and never freed, so the
    // reference outlives the detach.
    std::thread(consume, std::ref(*watcher)).detach();
  } catch (const std::system_error& e) {
    return fail(Error(e.what()).context("Failed to create watcher"));
  }
  return watcher.release();
}

Result<Watcher*> shared_watcher() {
  static std::mutex creating;
  static Watcher* watcher = nullptr;
  static pid_t owner = 0;
  std::lock_guard lock(creating);
  // A watcher made in this process is reused; one inherited through fork is not.
  if (watcher != nullptr && owner == ::getpid()) return watcher;
  // A forked child has no consumer thread, and its inherited descriptor is the
  // parent's own instance: it starts afresh and leaves the parent's alone.
  if (watcher != nullptr) watcher->inotify.reset();
  watcher = DREV_TRY(start_watcher());
  owner = ::getpid();
  return watcher;
}

fs::path canonical_or_plain(const fs::path& path) {
  std::error_code error;
  fs::path canonical = fs::canonical(path, error);
  // A path that cannot be resolved, such as a directory not yet created, is kept as given.
  return error ? path : canonical;
}

Result<void> watch_if_present(Inotify& inotify, const fs::path& directory, const char* failure) {
  // A missing directory is skipped rather than failing the call. Nothing here watches it if it
  // appears later.
  if (!path_exists(directory)) return {};
  return with_context(inotify.watch_directory(directory), failure);
}

}  // namespace

Result<std::shared_ptr<EventStreamHandle>> spawn_filesystem_watcher(const fs::path& root) {
  EventSender sender(kEventChannelCapacity);
  fs::path logs = canonical_or_plain(root / "logs");
  fs::path plans = canonical_or_plain(root / "plans");
  Watcher* watcher = DREV_TRY(shared_watcher());
  // Held across both watches and the route, so two ledgers' registrations never interleave.
  std::lock_guard watching(watcher->watching);
  DREV_CHECK(watch_if_present(*watcher->inotify, logs, "Failed to watch logs directory"));
  DREV_CHECK(watch_if_present(*watcher->inotify, plans, "Failed to watch plans directory"));
  // Taken only after the watch calls, so the consumer thread waits just for the route to be added.
  std::lock_guard routes_lock(watcher->routes_lock);
  watcher->routes.add(std::move(logs), std::move(plans), sender);
  // The routes keep their own sender, so the channel stays open after this handle is dropped.
  return std::make_shared<EventStreamHandle>(std::move(sender));
}

}  // namespace drev
