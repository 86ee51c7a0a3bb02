#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/base/time.hpp"
#include "core/runtime/task.hpp"

namespace drev {

using Path = std::filesystem::path;
using Bytes = std::vector<std::uint8_t>;

// The sending end of a stream of ledger change events (defined with the
// change watcher).
class EventStreamHandle;

// Held while a log is read, changed and written back, so that two programs
// on one ledger do not lose each other's changes; released when destroyed.
class LedgerLock {
 public:
  virtual ~LedgerLock() = default;
};

// The ledger as the managers see it. Implementations are shared between
// threads and keep no mutable state of their own.
class Storage {
 public:
  virtual ~Storage() = default;

  virtual Path base_dir() const = 0;
  virtual Task<Bytes> read_bytes(Path path) const = 0;
  virtual Task<std::string> read_string(Path path) const = 0;
  virtual Task<void> write_bytes(Path path, Bytes data) const = 0;
  virtual Task<void> write_string(Path path, std::string text) const = 0;
  // Removes one file.
  virtual Task<void> delete_file(Path path) const = 0;
  // Never an error: a path that cannot be inspected does not exist.
  virtual bool exists(const Path& path) const = 0;
  // Creates the directory and its missing ancestors.
  virtual Task<void> create_dir_all(Path path) const = 0;
  // Full paths of the entries below `dir` matching the glob `pattern`; empty
  // when `dir` does not exist.
  virtual Task<std::vector<Path>> list_files(Path dir, std::string pattern) const = 0;

  // The layout of the ledger, derived from base_dir() on every call.
  virtual Path log_dir() const;
  virtual Path plan_dir() const;
  virtual Path identity_dir() const;
  virtual Path timesheet_dir() const;
  virtual Path remotes_dir() const;
  virtual Path plugin_state_dir() const;
  virtual Path plugins_dir() const;
  virtual Path config_file() const;
  virtual Path log_file_path(Date date) const;

  virtual bool supports_events() const;
  // Null when the storage cannot deliver change events; an error when it can
  // but watching failed.
  virtual Result<std::shared_ptr<EventStreamHandle>> spawn_event_stream() const;

  // Creates the ledger directories and writes the default configuration,
  // replacing any existing one.
  virtual Task<void> init() const;

  // Writes a file that only its owner may read (private keys). Storages
  // without permissions write it as any other file.
  virtual Task<void> write_private_string(Path path, std::string text) const;
  // create_dir_all, with the last directory open to its owner alone (the
  // private keys). Storages without permissions create it as any other.
  virtual Task<void> create_private_dir_all(Path path) const;
  // Whether users other than the owner may read the file; false when the
  // storage has no permissions or the file cannot be inspected.
  virtual bool readable_by_others(const Path& path) const;

  // Whether read_string_in_place works: reads that are plain blocking calls,
  // which a batch of files may make one after another in one blocking job.
  virtual bool reads_in_place() const;
  // read_string on the calling thread, which may block; only where
  // reads_in_place() holds.
  virtual Result<std::string> read_string_in_place(const Path& path) const;

  // Removes what writers killed mid-write left behind, where the storage can
  // tell; best effort, when a ledger is opened.
  virtual Task<void> remove_stale_temporaries() const;

  // Waits for the exclusive lock of the ledger. Storages that cannot lock
  // give a lock that holds nothing.
  virtual Task<std::unique_ptr<LedgerLock>> lock_ledger() const;
};

}  // namespace drev
