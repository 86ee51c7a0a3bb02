#pragma once

#include <optional>
#include <string_view>

#include "core/storage/storage.hpp"

namespace drev {

// The ledger as a directory of the local file system. Blocking calls run on
// the runtime's blocking pool; `exists` and `list_files` run on the caller's
// thread.
class FileSystemStorage final : public Storage {
 public:
  // No check is made that `base_dir` exists.
  static FileSystemStorage at_path(Path base_dir) { return FileSystemStorage(std::move(base_dir)); }

  // $DREV_DIR when it is set, not empty and valid Unicode, else ~/.drev;
  // not checked.
  static Result<Path> get_drev_dir();
  // The ledger at get_drev_dir(), which must exist.
  static Result<FileSystemStorage> new_();
  // Creates a ledger at `path` (default: get_drev_dir()) unless one is there.
  static Task<FileSystemStorage> init_at(std::optional<Path> path);

  Path base_dir() const override { return base_dir_; }
  Task<Bytes> read_bytes(Path path) const override;
  Task<std::string> read_string(Path path) const override;
  bool reads_in_place() const override;
  // The temporaries of replaced files, older than a day, in the ledger's
  // directories.
  Task<void> remove_stale_temporaries() const override;
  Result<std::string> read_string_in_place(const Path& path) const override;
  Task<void> write_bytes(Path path, Bytes data) const override;
  Task<void> write_string(Path path, std::string text) const override;
  Task<void> delete_file(Path path) const override;
  bool exists(const Path& path) const override;
  Task<void> create_dir_all(Path path) const override;
  Task<std::vector<Path>> list_files(Path dir, std::string pattern) const override;
  Task<void> write_private_string(Path path, std::string text) const override;
  Task<void> create_private_dir_all(Path path) const override;
  bool readable_by_others(const Path& path) const override;
  bool supports_events() const override { return true; }
  // Watches this ledger's log and plan directories (see change_watcher.hpp).
  Result<std::shared_ptr<EventStreamHandle>> spawn_event_stream() const override;

  // The hidden file in the ledger root that the ledger lock is taken on;
  // listings leave it out.
  static constexpr std::string_view kLockFileName = ".drev.lock";
  Path lock_file() const { return base_dir_ / kLockFileName; }
  // An exclusive flock on lock_file() (created when missing), waited for on
  // the blocking pool; other processes locking the same ledger wait in turn.
  Task<std::unique_ptr<LedgerLock>> lock_ledger() const override;

 private:
  explicit FileSystemStorage(Path base_dir) : base_dir_(std::move(base_dir)) {}

  Path base_dir_;
};

}  // namespace drev
