/*
 * Implements FileSystemStorage on the local disk by wrapping the blocking primitives of file_io
 * and file_lock in tasks. Each task builds its context string and captures its arguments by value
 * in a lambda, so the work owns everything it touches once it runs on the blocking pool through
 * off_thread. Failures of the work carry their own context, and off_thread adds one only when the
 * pool itself fails. A ledger lock is a FileLock held inside a FileLedgerLock for as long as the
 * caller keeps that object.
 */
#include "core/storage/file_system_storage.hpp"

#include <mutex>
#include <set>

#include "core/base/text.hpp"
#include "core/base/utf8.hpp"
#include "core/runtime/run_blocking.hpp"
#include "core/storage/change_watcher.hpp"
#include "core/storage/file_io.hpp"
#include "core/storage/file_lock.hpp"
#include "core/storage/glob.hpp"
#include "core/storage/home_directory.hpp"
#include "core/storage/temporary_files.hpp"

namespace drev {

namespace {

std::string read_context(const Path& path) {
  return "Failed to read file: " + display_path(path);
}
std::string write_context(const Path& path) {
  return "Failed to write file: " + display_path(path);
}
std::string directory_context(const Path& path) {
  return "Failed to create directory: " + display_path(path);
}

// Runs `work` (returning a Result that carries its own context) on the
// blocking pool; a failure of the pool itself gets `context`.
template <class Work, class R = std::invoke_result_t<Work&>>
asio::awaitable<R> off_thread(Work work, std::string context) {
  auto outcome = co_await run_blocking(std::move(work));
  // outcome wraps the work's own Result R. A failure here comes from the pool, while the work's
  // failure is still inside *outcome and is passed on untouched.
  if (!outcome) co_return fail(std::move(outcome.error()).context(std::move(context)));
  co_return std::move(*outcome);
}

Result<std::string> read_text_file(const Path& path) {
  // A read failure and an invalid UTF-8 failure both carry read_context, so the caller sees one
  // prefix.
  std::string content = DREV_TRY(with_context(read_whole_file(path), read_context(path)));
  if (!is_valid_utf8(content)) {
    return fail(Error("the file is not valid UTF-8").context(read_context(path)));
  }
  return content;
}

// Creates the parent of `path`, then replaces the file with `data`.
template <class Contents>
Task<void> write_file(Path path, Contents data, FileAccess access) {
  // The context is built before path is moved into the lambda, because path is empty after the
  // move. read_bytes and the other tasks follow the same order.
  std::string context = write_context(path);
  auto work = [path = std::move(path), data = std::move(data), access]() -> Result<void> {
    const Path parent = path.parent_path();
    // A bare file name has an empty parent, so nothing is created and the file is written relative
    // to the current directory.
    if (!parent.empty()) {
      DREV_CHECK(with_context(make_directories(parent), directory_context(parent)));
    }
    // Contents is Bytes or std::string, and either is viewed as raw chars without a copy.
    const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    return with_context(replace_file(path, bytes, access), write_context(path));
  };
  return off_thread(std::move(work), std::move(context));
}

// The ledger lock of a directory: a flock on its lock file.
class FileLedgerLock final : public LedgerLock {
 public:
  // The flock is released when this object is destroyed, through ~FileLock.
  explicit FileLedgerLock(FileLock lock) : lock_(std::move(lock)) {}

 private:
  FileLock lock_;
};

}  // namespace

// DREV_DIR is used only when it is set, non-empty and valid UTF-8. Any other value falls back to
// .drev in the home directory.
Result<Path> FileSystemStorage::get_drev_dir() {
  // An empty value means unset, as for other path variables.
  if (const char* configured = std::getenv("DREV_DIR");
      configured != nullptr && *configured != '\0' && is_valid_utf8(configured)) {
    return Path(configured);
  }
  const auto home = home_directory();
  if (!home) return fail("Could not determine home directory");
  return *home / ".drev";
}

Result<FileSystemStorage> FileSystemStorage::new_() {
  Path path = DREV_TRY(get_drev_dir());
  // Only existence is checked, not that the path is a directory or holds a config file.
  if (!path_exists(path)) {
    return fail(
        cat("No drev directory found at ", display_path(path), ". Run 'drev init' to create one."));
  }
  return FileSystemStorage(std::move(path));
}

Task<FileSystemStorage> FileSystemStorage::init_at(std::optional<Path> path) {
  // The lookup is the same as in new_, but a missing directory is fine here because init creates
  // it.
  if (!path) {
    auto located = get_drev_dir();
    if (!located) co_return fail(std::move(located.error()));
    path = std::move(*located);
  }
  FileSystemStorage storage(std::move(*path));
  // An existing config file marks a ledger as initialized. A directory without one can still be
  // initialized.
  if (storage.exists(storage.config_file())) {
    co_return fail(cat("Drev ledger already initialized at ", display_path(storage.base_dir_)));
  }
  DREV_CO_CHECK(co_await storage.init());
  co_return storage;
}

Task<Bytes> FileSystemStorage::read_bytes(Path path) const {
  std::string context = read_context(path);
  auto work = [path = std::move(path)]() -> Result<Bytes> {
    std::string content = DREV_TRY(with_context(read_whole_file(path), read_context(path)));
    return Bytes(content.begin(), content.end());
  };
  return off_thread(std::move(work), std::move(context));
}

Task<std::string> FileSystemStorage::read_string(Path path) const {
  std::string context = read_context(path);
  auto work = [path = std::move(path)] { return read_text_file(path); };
  return off_thread(std::move(work), std::move(context));
}

bool FileSystemStorage::reads_in_place() const { return true; }

namespace {

// Whether this process has not tidied the ledger at `base` yet: once per
// ledger and process is enough for files a day old, and opening stays cheap.
bool first_tidy_of(const Path& base) {
  static std::mutex lock;
  static std::set<Path> tidied;
  const std::lock_guard guard(lock);
  // insert().second is true only for the first insertion of a given base, and the mutex gives one
  // true even between threads. Paths compare as written, so two spellings of one directory count
  // separately.
  return tidied.insert(base).second;
}

}  // namespace

Task<void> FileSystemStorage::remove_stale_temporaries() const {
  // Every later call for the same base finishes at once with success.
  if (!first_tidy_of(base_dir())) co_return Result<void>{};
  constexpr std::chrono::hours kStale{24};
  auto work = [base = base_dir(), leaves = std::vector<Path>{log_dir(), plan_dir(),
                                                             identity_dir(), remotes_dir()},
               timesheets = timesheet_dir(), stale = kStale]() -> Result<void> {
    drev::remove_stale_temporaries(base, stale, 0);
    for (const Path& dir : leaves) drev::remove_stale_temporaries(dir, stale, 0);
    // One directory per audience below.
    drev::remove_stale_temporaries(timesheets, stale, 1);
    // The task succeeds whatever the sweeps do, so only the pool can make it fail.
    return {};
  };
  co_return co_await off_thread(std::move(work), "Failed to remove stale temporary files");
}

Result<std::string> FileSystemStorage::read_string_in_place(const Path& path) const {
  return read_text_file(path);
}

Task<void> FileSystemStorage::write_bytes(Path path, Bytes data) const {
  return write_file(std::move(path), std::move(data), FileAccess::kept);
}

Task<void> FileSystemStorage::write_string(Path path, std::string text) const {
  return write_file(std::move(path), std::move(text), FileAccess::kept);
}

Task<void> FileSystemStorage::write_private_string(Path path, std::string text) const {
  // Unlike write_string, the file is created with mode 0600, and the replaced file's owner and
  // permissions are not copied.
  return write_file(std::move(path), std::move(text), FileAccess::owner_only);
}

Task<void> FileSystemStorage::delete_file(Path path) const {
  std::string context = "Failed to delete file: " + display_path(path);
  // context is copied into the lambda because the original is moved into off_thread next.
  auto work = [path = std::move(path), context] {
    return with_context(remove_file(path), context);
  };
  return off_thread(std::move(work), std::move(context));
}

Task<void> FileSystemStorage::create_private_dir_all(Path path) const {
  std::string context = directory_context(path);
  auto work = [path = std::move(path), context] {
    return with_context(make_private_directories(path), context);
  };
  return off_thread(std::move(work), std::move(context));
}

bool FileSystemStorage::readable_by_others(const Path& path) const {
  return file_readable_by_others(path);
}

Result<std::shared_ptr<EventStreamHandle>> FileSystemStorage::spawn_event_stream() const {
  return spawn_filesystem_watcher(base_dir_);
}

bool FileSystemStorage::exists(const Path& path) const {
  return path_exists(path);
}

Task<void> FileSystemStorage::create_dir_all(Path path) const {
  std::string context = directory_context(path);
  auto work = [path = std::move(path), context] {
    return with_context(make_directories(path), context);
  };
  return off_thread(std::move(work), std::move(context));
}

Task<std::vector<Path>> FileSystemStorage::list_files(Path dir, std::string pattern) const {
  // A missing directory lists as empty instead of failing.
  if (!path_exists(dir)) co_return std::vector<Path>{};
  const std::string text = (dir / pattern).native();
  if (!is_valid_utf8(text)) co_return fail("Invalid path pattern");
  // No name holds a NUL byte, and the system calls would cut the path there.
  if (text.find('\0') != std::string::npos) co_return std::vector<Path>{};
  auto glob = GlobPattern::parse_below(dir, pattern);
  if (!glob) co_return fail(std::move(glob.error()).context("Failed to parse glob pattern"));
  auto matches = with_context(glob->expand(), "Failed to list files");
  if (!matches) co_return matches;
  // The lock file is bookkeeping, not ledger content, whatever the pattern.
  std::erase_if(*matches, [this](const Path& path) {
    // The cheap name test runs first, then same_file stats both paths. A file with that name
    // elsewhere stays, and the lock file reached through another spelling is still dropped.
    return path.filename() == kLockFileName && same_file(path, lock_file());
  });
  co_return matches;
}

Task<std::unique_ptr<LedgerLock>> FileSystemStorage::lock_ledger() const {
  Path path = lock_file();
  std::string context = "Failed to lock ledger: " + display_path(path);
  auto work = [path = std::move(path), context]() -> Result<std::unique_ptr<LedgerLock>> {
    // Blocks on the pool until the exclusive flock is granted.
    FileLock lock = DREV_TRY(with_context(FileLock::acquire(path), context));
    return std::make_unique<FileLedgerLock>(std::move(lock));
  };
  return off_thread(std::move(work), std::move(context));
}

}  // namespace drev
