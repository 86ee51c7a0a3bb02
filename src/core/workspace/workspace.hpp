#pragma once

#include <functional>
#include <memory>

#include "core/base/error.hpp"
#include "core/base/time.hpp"
#include "core/managers/plan_manager.hpp"
#include "core/managers/plugin_host.hpp"
#include "core/models/config.hpp"
#include "core/runtime/task.hpp"
#include "core/storage/storage.hpp"

namespace drev {

// Makes the plugin host of a workspace over its storage. Plugins are Python
// code, so the binding layer supplies it; without one a workspace has none.
using PluginHostFactory = std::function<std::shared_ptr<PluginHost>(std::shared_ptr<Storage>)>;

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
  // Null host when the workspace was opened without a plugin host factory.
  const std::shared_ptr<LockedPluginHost>& plugins() const { return plugins_; }

  // The current instant in the ledger's zone, and its calendar date there.
  ZonedDateTime now() const;
  Date today() const;

  Workspace(Config config, std::shared_ptr<Storage> storage,
            const PluginHostFactory& make_plugins = {});

 private:
  Config config_;
  std::shared_ptr<Storage> storage_;
  std::shared_ptr<PlanManager> plans_;
  std::shared_ptr<LockedPluginHost> plugins_;
};

// A manager's non-owning reference to its workspace: it keeps no workspace
// alive, and an operation that finds the workspace gone fails cleanly.
class WorkspaceRef {
 public:
  WorkspaceRef() = default;
  explicit WorkspaceRef(std::weak_ptr<const Workspace> workspace)
      : workspace_(std::move(workspace)) {}

  // An owning handle for the duration of one operation, or
  // "Workspace no longer available".
  Result<std::shared_ptr<const Workspace>> lock() const;

 private:
  std::weak_ptr<const Workspace> workspace_;
};

}  // namespace drev
