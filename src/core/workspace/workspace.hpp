#pragma once

#include <memory>

#include "core/base/error.hpp"
#include "core/base/time.hpp"
#include "core/models/config.hpp"
#include "core/runtime/task.hpp"
#include "core/storage/storage.hpp"

namespace drev {

// An opened ledger: its storage bound to the configuration read at opening.
// Shared by handle and immutable; mutable state lives in the managers.
class Workspace {
 public:
  // Opens the ledger found through DREV_DIR or ~/.drev.
  static Task<std::shared_ptr<Workspace>> open();
  // Opens the ledger behind `storage`: reads and parses its config.toml.
  static Task<std::shared_ptr<Workspace>> with_storage(std::shared_ptr<Storage> storage);

  const Config& config() const { return config_; }
  const std::shared_ptr<Storage>& storage() const { return storage_; }

  // The current instant in the ledger's zone, and its calendar date there.
  ZonedDateTime now() const;
  Date today() const;

  Workspace(Config config, std::shared_ptr<Storage> storage)
      : config_(std::move(config)), storage_(std::move(storage)) {}

 private:
  Config config_;
  std::shared_ptr<Storage> storage_;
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
