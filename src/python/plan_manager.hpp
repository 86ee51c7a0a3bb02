#pragma once

#include <memory>

#include "core/managers/plan_manager.hpp"
#include "core/workspace/workspace.hpp"
#include "python/classes.hpp"

namespace drev::py {

// A Python PlanManager over `plans`; `workspace` (may be null) gives it the
// plugins that `remotes` needs.
Ref wrap_plan_manager(std::shared_ptr<PlanManager> plans,
                      std::shared_ptr<const Workspace> workspace);

}  // namespace drev::py
