/*
 * Wraps one inotify descriptor. watch_directory records each watched directory in a map from watch
 * descriptor to path, wait polls and then reads a batch of raw events, and decode_inotify_events
 * turns the batch into file notifications or problems. The adding thread and the waiting thread
 * share that map, so both take mutex_. Decoding also erases the entries of watches that ended.
 */
#include "core/storage/inotify.hpp"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "core/base/text.hpp"
#include "core/storage/file_io.hpp"

namespace drev {

namespace fs = std::filesystem;

namespace {

// With IN_ONLYDIR, adding a watch on a non-directory fails. IN_MOVE_SELF reports that the watched
// directory itself moved.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM |
                                     IN_MOVED_TO | IN_MOVE_SELF | IN_ONLYDIR;

FileNotification::Kind kind_of(std::uint32_t mask) {
  using Kind = FileNotification::Kind;
  // The bits are tested in this order and the first set one decides the kind.
  if (mask & IN_CREATE) return Kind::created;
  if (mask & IN_DELETE) return Kind::removed;
  if (mask & IN_MODIFY) return Kind::data_modified;
  if (mask & (IN_MOVED_FROM | IN_MOVED_TO)) return Kind::renamed;
  return Kind::other;
}

std::optional<WatchReport> decode_one(const inotify_event& event, std::string_view name,
                                      WatchedDirectories& directories) {
  // An overflow is checked before the watch lookup, because its watch descriptor names no watched
  // directory.
  if (event.mask & IN_Q_OVERFLOW) {
    return WatchProblem{"inotify queue overflowed; some changes were not reported"};
  }
  const auto directory = directories.find(event.wd);
  // Events for an unknown descriptor, such as one already erased after its watch ended, are
  // dropped.
  if (directory == directories.end()) return std::nullopt;
  // A moved directory's files are no longer where the watch names them: its
  // later notifications (the kernel goes on sending them) are dropped, never
  // reported under the old name.
  if (event.mask & (IN_IGNORED | IN_MOVE_SELF)) {
    WatchProblem ended{cat("stopped watching ", display_path(directory->second),
                           ": the directory was ",
                           event.mask & IN_MOVE_SELF ? "moved" : "removed")};
    directories.erase(directory);
    return ended;
  }
  // Entries that are themselves directories produce no report.
  if (event.mask & IN_ISDIR) return std::nullopt;
  return FileNotification{kind_of(event.mask), {directory->second / fs::path(name)}};
}

// The unused tail of a name is NUL padding.
std::string_view name_of(const std::byte* start, std::uint32_t length) {
  const auto* text = reinterpret_cast<const char*>(start);
  return std::string_view(text, ::strnlen(text, length));
}

}  // namespace

std::vector<WatchReport> decode_inotify_events(std::span<const std::byte> buffer,
                                               WatchedDirectories& directories) {
  std::vector<WatchReport> reports;
  std::size_t offset = 0;
  // Decoding stops at a header cut short by the end of the buffer. memcpy copies the header out,
  // so it is never read at a misaligned address.
  while (offset + sizeof(inotify_event) <= buffer.size()) {
    inotify_event event;
    std::memcpy(&event, buffer.data() + offset, sizeof event);
    const std::size_t name_start = offset + sizeof event;
    // A name that runs past the buffer ends decoding, and that event is dropped.
    if (name_start + event.len > buffer.size()) break;
    const auto name = name_of(buffer.data() + name_start, event.len);
    if (auto report = decode_one(event, name, directories)) reports.push_back(std::move(*report));
    // Each record is the fixed header followed by event.len name bytes.
    offset = name_start + event.len;
  }
  return reports;
}

Result<std::unique_ptr<Inotify>> Inotify::open() {
  // Non-blocking, so a read finds no data instead of hanging.
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return fail(os_error(errno));
  return std::unique_ptr<Inotify>(new Inotify(fd));
}

Inotify::~Inotify() { ::close(fd_); }

Result<void> Inotify::watch_directory(const fs::path& directory) {
  std::lock_guard lock(mutex_);
  const int wd = ::inotify_add_watch(fd_, directory.c_str(), kWatchMask);
  if (wd < 0) return fail(os_error(errno));
  // The kernel gives a directory that is already watched its existing descriptor, and try_emplace
  // keeps the path that was stored first.
  directories_.try_emplace(wd, directory);
  return {};
}

std::vector<WatchReport> Inotify::wait(std::optional<std::chrono::milliseconds> timeout) {
  pollfd ready{fd_, POLLIN, 0};
  // Without a timeout poll gets -1 and waits forever. A poll error and a timeout both return
  // nothing.
  const int waited = ::poll(&ready, 1, timeout ? static_cast<int>(timeout->count()) : -1);
  if (waited <= 0) return {};
  // 64 KiB, aligned for inotify_event.
  alignas(inotify_event) std::byte buffer[64 * 1024];
  const ssize_t got = ::read(fd_, buffer, sizeof buffer);
  if (got < 0) {
    // EAGAIN means nothing was left to read and EINTR means the read was interrupted; neither is a
    // problem.
    if (errno == EAGAIN || errno == EINTR) return {};
    const int number = errno;
    // A failing descriptor would otherwise be read again at once, forever.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return {WatchProblem{cat("reading notifications failed: ", os_error(number).message())}};
  }
  // The lock covers only decoding, which can erase watches, and not the poll or the read, so
  // watches can be added while this thread waits.
  std::lock_guard lock(mutex_);
  return decode_inotify_events(std::span(buffer, static_cast<std::size_t>(got)), directories_);
}

}  // namespace drev
