#pragma once

#include <memory>

#include "core/base/error.hpp"

namespace drev {

class Workspace;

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
