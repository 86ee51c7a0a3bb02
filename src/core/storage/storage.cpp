/*
 * Gives Storage its default behavior: the ledger layout as fixed names under base_dir(), fallback
 * versions of the optional capabilities, and init, which builds a new ledger. A storage without
 * events, locking, permissions or in-place reads inherits these and gets empty or no-op results
 * rather than errors; only read_string_in_place fails.
 */
#include "core/storage/storage.hpp"

#include "core/base/text.hpp"
#include "core/models/config.hpp"

namespace drev {

namespace {

// The directories init creates with create_dir_all; "keys" is left out because init creates it
// privately.
constexpr const char* kLedgerDirectories[] = {
    "logs", "plans", "timesheets", "remotes", "plugins", "plugin_state",
};

}  // namespace

Path Storage::log_dir() const {
  return base_dir() / "logs";
}
Path Storage::plan_dir() const {
  return base_dir() / "plans";
}
Path Storage::identity_dir() const {
  return base_dir() / "keys";
}
Path Storage::timesheet_dir() const {
  return base_dir() / "timesheets";
}
Path Storage::remotes_dir() const {
  return base_dir() / "remotes";
}
Path Storage::plugin_state_dir() const {
  return base_dir() / "plugin_state";
}
Path Storage::plugins_dir() const {
  return base_dir() / "plugins";
}
Path Storage::config_file() const {
  return base_dir() / "config.toml";
}

Path Storage::log_file_path(Date date) const {
  // The file name is format_date(date) followed by ".toml".
  return log_dir() / (format_date(date) + ".toml");
}

bool Storage::supports_events() const {
  return false;
}

// There is nothing to clean by default, so this succeeds at once.
Task<void> Storage::remove_stale_temporaries() const { co_return Result<void>{}; }

bool Storage::reads_in_place() const { return false; }

Result<std::string> Storage::read_string_in_place(const Path&) const {
  // Callers are to check reads_in_place() first; this default always fails.
  return fail("This storage cannot read in place");
}

Result<std::shared_ptr<EventStreamHandle>> Storage::spawn_event_stream() const {
  // A null handle means "no events", which is distinct from an error.
  return std::shared_ptr<EventStreamHandle>();
}

Task<void> Storage::init() const {
  const Path base = base_dir();
  // The directories are created in order, and the first failure ends init, leaving the ones
  // already made.
  for (const char* name : kLedgerDirectories) {
    DREV_CO_CHECK(co_await create_dir_all(base / name));
  }
  // The private keys' directory is closed to others from the start.
  DREV_CO_CHECK(co_await create_private_dir_all(identity_dir()));
  // The default configuration uses the system timezone. It is written last and overwrites any
  // existing config.toml.
  const Config config = Config::with_system_timezone();
  auto text = config.to_toml();
  if (!text) co_return fail(cat("Failed to serialize default config: ", text.error().message()));
  DREV_CO_CHECK(co_await write_string(config_file(), std::move(*text)));
  co_return Result<void>{};
}

Task<std::unique_ptr<LedgerLock>> Storage::lock_ledger() const {
  // A lock object that holds nothing, so lock_ledger never waits here.
  co_return std::make_unique<LedgerLock>();
}

Task<void> Storage::write_private_string(Path path, std::string text) const {
  // With no permissions, this is a plain write_string.
  co_return co_await write_string(std::move(path), std::move(text));
}

Task<void> Storage::create_private_dir_all(Path path) const {
  co_return co_await create_dir_all(std::move(path));
}

bool Storage::readable_by_others(const Path&) const {
  return false;
}

}  // namespace drev
