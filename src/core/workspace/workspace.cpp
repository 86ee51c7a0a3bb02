/*
 * Builds a workspace in two steps. The constructor makes the managers that need only storage, plus
 * the plugin host. create() then sets the clock and gives the log and timesheet managers a weak
 * back-reference, which can only be made once the shared_ptr exists. open() and with_storage()
 * read and parse config.toml before create() runs. WorkspaceRef::lock() turns that weak reference
 * back into an owning handle, or into an error.
 */
#include "core/workspace/workspace.hpp"

#include "core/storage/file_system_storage.hpp"

namespace drev {

Workspace::Workspace(Token, Config config, std::shared_ptr<Storage> storage,
                     const PluginHostFactory& make_plugins)
    : config_(std::move(config)),
      storage_(std::move(storage)),
      plans_(std::make_shared<PlanManager>(storage_)),
      identities_(std::make_shared<IdentityManager>(storage_)),
      plugins_(std::make_shared<LockedPluginHost>()) {
  // With no factory, the locked host keeps its null host.
  if (make_plugins) plugins_->host = make_plugins(storage_);
}

std::shared_ptr<Workspace> Workspace::create(Config config, std::shared_ptr<Storage> storage,
                                             const PluginHostFactory& make_plugins,
                                             Clock clock) {
  auto workspace =
      std::make_shared<Workspace>(Token{}, std::move(config), std::move(storage), make_plugins);
  workspace->clock_ = std::move(clock);
  // The weak reference is taken from the finished shared_ptr, which the constructor cannot reach.
  // Because the workspace owns its managers by shared_ptr, a strong reference here would form a
  // cycle that keeps both alive.
  const WorkspaceRef back_reference{std::weak_ptr<const Workspace>(workspace)};
  workspace->logs_ = std::make_shared<LogManager>(workspace->storage_,
                                                  workspace->config_.timezone, back_reference);
  workspace->timesheets_ = std::make_shared<TimesheetManager>(workspace->storage_, back_reference);
  return workspace;
}

Task<std::shared_ptr<Workspace>> Workspace::open(PluginHostFactory make_plugins) {
  auto storage = FileSystemStorage::new_();
  // The storage error is returned unchanged, with no context added.
  if (!storage) co_return fail(std::move(storage).error());
  co_return co_await with_storage(std::make_shared<FileSystemStorage>(std::move(*storage)),
                                  std::move(make_plugins));
}

Task<std::shared_ptr<Workspace>> Workspace::with_storage(std::shared_ptr<Storage> storage,
                                                         PluginHostFactory make_plugins) {
  auto text = co_await storage->read_string(storage->config_file());
  if (!text) co_return fail(std::move(text).error());
  auto config = Config::from_toml(*text);
  // A parse error gets a prefix, while a read error above goes back as it came.
  if (!config) co_return fail("Failed to parse config: " + config.error().message());
  // Best effort: a ledger that cannot be tidied is still opened.
  [[maybe_unused]] auto tidied = co_await storage->remove_stale_temporaries();
  co_return create(std::move(*config), std::move(storage), make_plugins);
}

// The clock is read on every call, so a fixed test clock also fixes today().
ZonedDateTime Workspace::now() const { return ZonedDateTime{clock_(), config_.timezone}; }

Date Workspace::today() const { return now().local_date(); }

Result<std::shared_ptr<const Workspace>> WorkspaceRef::lock() const {
  // This succeeds only while some owner still holds the workspace.
  if (auto workspace = workspace_.lock()) return workspace;
  return fail("Workspace no longer available");
}

}  // namespace drev
