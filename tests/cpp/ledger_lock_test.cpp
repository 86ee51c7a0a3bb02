/*
 * Checks the ledger lock that FileSystemStorage hands out: where its file lives and with which
 * permissions, that directory listings hide it, that a second lock waits for the first to be
 * released, that two processes keep a shared counter consistent under it, how locking fails when
 * the base directory is missing, and what a storage without its own lock returns. The helpers fork
 * counting children that wait on a pipe so they start together, then reap them against a shared
 * deadline so that a hang shows as a failure rather than a stuck test run.
 */
#include <doctest/doctest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "core/runtime/runtime.hpp"
#include "core/storage/file_system_storage.hpp"
#include "run_task.hpp"
#include "temp_dir.hpp"

namespace drev {

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;
using test::run;

// Long enough for any healthy run; short enough that a hang shows as a failure.
constexpr auto kPatience = 10s;

// A storage that relies on the default lock; its files are never reached.
class StorageWithoutLock final : public Storage {
 public:
  Path base_dir() const override { return "/nowhere"; }
  Task<Bytes> read_bytes(Path) const override { co_return fail("unused"); }
  Task<std::string> read_string(Path) const override { co_return fail("unused"); }
  Task<void> write_bytes(Path, Bytes) const override { co_return fail("unused"); }
  Task<void> write_string(Path, std::string) const override { co_return fail("unused"); }
  Task<void> delete_file(Path) const override { co_return fail("unused"); }
  bool exists(const Path&) const override { return false; }
  Task<void> create_dir_all(Path) const override { co_return fail("unused"); }
  Task<std::vector<Path>> list_files(Path, std::string) const override {
    co_return fail("unused");
  }
};

// Adds one to the number in `counter` `rounds` times, each time under the
// ledger lock. Reports failures instead of asserting: it also runs in forked
// children.
bool count_under_lock(const FileSystemStorage& storage, const fs::path& counter, int rounds) {
  // Each call builds its own runtime, so a forked child drives a runtime of its own rather than
  // the parent's.
  auto runtime = Runtime::create();
  if (!runtime) return false;
  for (int round = 0; round < rounds; ++round) {
    // The lock handle lives until the end of the round, so reading, parsing and rewriting the
    // counter all happen while it is held; releasing it each round lets the other process
    // interleave. If the read-modify-write ran outside the lock, two processes could read the same
    // value and one increment would be lost.
    auto lock = (*runtime)->block_on(storage.lock_ledger());
    if (!lock) return false;
    const std::string text = test::read_text(counter);
    int value = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    // Rejects both a parse error and trailing characters, so a torn or garbled counter file shows
    // up as a failure instead of as a wrong count.
    if (parsed.ec != std::errc{} || parsed.ptr != text.data() + text.size()) return false;
    test::write_text(counter, std::to_string(value + 1));
  }
  return true;
}

// A child process that counts once the write end of `start` is closed, so
// that all counters begin together.
pid_t spawn_counter(const FileSystemStorage& storage, const fs::path& counter, int rounds,
                    const int (&start)[2]) {
  // The parent gets the child's pid, or -1 if fork failed, and the caller checks for that. Only
  // the child goes on past the next line.
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::close(start[1]);
  char ignored;
  // The child closed its own copy of the write end first, so read returns with end of file once
  // the parent closes its copy; until then every child blocks here. The parent never writes a
  // byte, so closing is the whole start signal.
  [[maybe_unused]] const ssize_t got = ::read(start[0], &ignored, 1);
  bool counted = false;
  try {
    // Exceptions are caught and turned into an exit status, so a child never unwinds into the test
    // framework's copy of the parent's state; _exit then ends it without running inherited
    // handlers or destructors.
    counted = count_under_lock(storage, counter, rounds);
  } catch (...) {
  }
  ::_exit(counted ? 0 : 1);
}

// Whether the child ended by itself with status 0 before the deadline; a
// child still running then is killed.
bool finished_cleanly(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child is still running, so this loop polls once a
  // millisecond until the child ends or the deadline passes.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    // An overdue child is killed and then reaped with a blocking wait, so no zombie is left behind
    // and the status still gets filled in.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(1ms);
  }
  // A child that was killed, crashed or exited with a non-zero status all count as not clean.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

TEST_CASE("the ledger lock file is created for the owner alone and no listing shows it") {
  test::TempDir dir;
  const auto storage = FileSystemStorage::at_path(dir.path());
  fs::create_directory(dir / "logs");
  test::write_text(dir / "config.toml", "");
  // A user's file with the lock's name, placed in a subdirectory: only the lock at the storage
  // root may be hidden, not this one.
  test::write_text(dir / "logs/.drev.lock", "a file of the user's, not the lock");
  REQUIRE(run(storage.lock_ledger()));
  CHECK(storage.lock_file() == dir / ".drev.lock");
  struct stat info {};
  REQUIRE(::stat(storage.lock_file().c_str(), &info) == 0);
  // Only the permission bits are compared; 0600 means read and write for the owner and nothing for
  // anyone else.
  CHECK((info.st_mode & 0777) == 0600);

  const Path root = dir.path();
  const Path root_again = dir / "logs/..";
  // Each case lists the directory, the pattern and the exact expected listing. The root lock stays
  // hidden however the root is spelled (trailing slash, logs/..) and whether the pattern matches
  // it exactly or by wildcard, while the recursive pattern and the logs listing still show the
  // user's file.
  const struct {
    Path dir;
    std::string pattern;
    std::vector<Path> listed;
  } cases[] = {
      {root, "*", {root / "config.toml", root / "logs"}},
      {root, ".*", {}},
      {root, ".drev.lock", {}},
      {root.string() + "/", "*.lock", {}},
      {root_again, "*", {root_again / "config.toml", root_again / "logs"}},
      {root, "**", {root / "config.toml", root / "logs", root / "logs/.drev.lock"}},
      {root / "logs", "*", {root / "logs/.drev.lock"}},
  };
  for (const auto& c : cases) {
    CAPTURE(c.dir);
    CAPTURE(c.pattern);
    const auto listed = run(storage.list_files(c.dir, c.pattern));
    REQUIRE(listed);
    CHECK(*listed == c.listed);
  }
}

TEST_CASE("a second ledger lock is granted only once the first is released") {
  test::TempDir dir;
  const auto storage = FileSystemStorage::at_path(dir.path());
  auto first = run(storage.lock_ledger());
  REQUIRE(first);

  // Shared, not borrowed: a waiter that never gets the lock outlives the test.
  auto released = std::make_shared<std::atomic<bool>>(false);
  std::promise<bool> granted_after_release;
  auto granted = granted_after_release.get_future();
  // The thread gets its own copy of storage, its own runtime and the promise, so the only thing it
  // shares with the test is the flag.
  std::thread second([storage, released, promise = std::move(granted_after_release)]() mutable {
    auto runtime = Runtime::create();
    const bool locked = runtime && (*runtime)->block_on(storage.lock_ledger()).has_value();
    // True only when the lock was granted and the flag was already set by then, that is, only when
    // the grant came after the release.
    promise.set_value(locked && released->load());
  });
  // Gives the second lock time to reach the wait; too short only weakens the test.
  std::this_thread::sleep_for(50ms);
  // The flag is set before the release, so the waiter can only find it false if it was granted
  // while the first lock was still held.
  released->store(true);
  first->reset();

  if (granted.wait_for(kPatience) != std::future_status::ready) {
    // The waiter may never return, so joining it would hang; detached, it keeps running on its
    // shared copy of the flag.
    second.detach();
    FAIL("the second lock was not granted after the first was released");
  }
  second.join();
  CHECK(granted.get());
  // A third lock after both handles are gone shows that the released lock leaves nothing behind.
  CHECK(run(storage.lock_ledger()));  // and the ledger can be locked again
}

TEST_CASE("two processes counting under the ledger lock lose no increment") {
  test::TempDir dir;
  const auto storage = FileSystemStorage::at_path(dir.path());
  const fs::path counter = dir / "counter";
  test::write_text(counter, "0");
  int start[2];
  // The pipe is only a start gate. Both children inherit both of its ends and wait on the read
  // end.
  REQUIRE(::pipe(start) == 0);
  const pid_t children[] = {spawn_counter(storage, counter, 200, start),
                            spawn_counter(storage, counter, 200, start)};
  ::close(start[0]);
  ::close(start[1]);
  // The pids are checked only after the parent has closed both ends, so a failed second fork still
  // lets the first child start and exit.
  REQUIRE(children[0] > 0);
  REQUIRE(children[1] > 0);
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  for (const pid_t child : children) CHECK(finished_cleanly(child, deadline));
  // Two children each add 200, so the counter reaches 400 only if no increment was lost between
  // the processes.
  CHECK(test::read_text(counter) == "400");
}

TEST_CASE("locking a missing ledger fails, naming the lock file and the reason") {
  test::TempDir dir;
  const auto storage = FileSystemStorage::at_path(dir / "missing");
  const auto lock = run(storage.lock_ledger());
  REQUIRE_FALSE(lock);
  CHECK(lock.error().messages() ==
        std::vector<std::string>{"Failed to lock ledger: " + (dir / "missing/.drev.lock").string(),
                                 "No such file or directory"});
  // Locking must not create the missing base directory as a side effect.
  CHECK_FALSE(fs::exists(dir / "missing"));
}

TEST_CASE("a storage without a lock of its own gives locks that hold nothing") {
  const StorageWithoutLock storage;
  const auto first = run(storage.lock_ledger());
  const auto second = run(storage.lock_ledger());
  REQUIRE(first);
  REQUIRE(second);
  // Even without a lock of its own, the storage grants two locks at the same time and both handles
  // are non-null, so the default lock excludes nothing.
  CHECK(*first != nullptr);
  CHECK(*second != nullptr);
}

}  // namespace drev
