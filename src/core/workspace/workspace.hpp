#pragma once

#include <functional>
#include <memory>

#include "core/base/error.hpp"
#include "core/base/time.hpp"
#include "core/managers/identity_manager.hpp"
#include "core/managers/log_manager.hpp"
#include "core/managers/plan_manager.hpp"
#include "core/managers/plugin_host.hpp"
#include "core/managers/timesheet_manager.hpp"
#include "core/models/config.hpp"
#include "core/runtime/task.hpp"
#include "core/storage/storage.hpp"
#include "core/workspace/workspace_ref.hpp"

namespace drev {

// Makes the plugin host of a workspace over its storage. Plugins are Python
// code, so the binding layer supplies it; without one a workspace has none.
using PluginHostFactory = std::function<std::shared_ptr<PluginHost>(std::shared_ptr<Storage>)>;

// Where a workspace reads the current instant: the host's clock, or a fixed
// one in tests of days that cannot be waited for.
using Clock = std::function<Instant()>;

// An opened ledger: its storage bound to the configuration read at opening,
// and its managers. Shared by handle and immutable; mutable state lives in
// the managers.
class Workspace {
 public:
  // Opens the ledger found through DREV_DIR or ~/.drev.
  static Task<std::shared_ptr<Workspace>> open(PluginHostFactory make_plugins = {});
  // Opens the ledger behind `storage`: reads and parses its config.toml.
  static Task<std::shared_ptr<Workspace>> with_storage(std::shared_ptr<Storage> storage,
                                                       PluginHostFactory make_plugins = {});

  const Config& config() const { return config_; }
  const std::shared_ptr<Storage>& storage() const { return storage_; }
  const std::shared_ptr<PlanManager>& plans() const { return plans_; }
  const std::shared_ptr<LogManager>& logs() const { return logs_; }
  const std::shared_ptr<TimesheetManager>& timesheets() const { return timesheets_; }
  const std::shared_ptr<IdentityManager>& identities() const { return identities_; }
  // Null host when the workspace was opened without a plugin host factory.
  const std::shared_ptr<LockedPluginHost>& plugins() const { return plugins_; }

  // The current instant in the ledger's zone, and its calendar date there.
  ZonedDateTime now() const;
  Date today() const;

  // A workspace and its managers; those that need the clock or the plans
  // get their back-reference before the handle is handed out.
  static std::shared_ptr<Workspace> create(Config config, std::shared_ptr<Storage> storage,
                                           const PluginHostFactory& make_plugins = {},
                                           Clock clock = now_instant);

 private:
  struct Token {};

 public:
  // Through create() only.
  Workspace(Token, Config config, std::shared_ptr<Storage> storage,
            const PluginHostFactory& make_plugins);

 private:
  Config config_;
  std::shared_ptr<Storage> storage_;
  std::shared_ptr<PlanManager> plans_;
  std::shared_ptr<LogManager> logs_;
  std::shared_ptr<TimesheetManager> timesheets_;
  std::shared_ptr<IdentityManager> identities_;
  std::shared_ptr<LockedPluginHost> plugins_;
  Clock clock_ = now_instant;
};

}  // namespace drev
