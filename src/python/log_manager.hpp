#pragma once

#include <memory>

#include "core/managers/log_manager.hpp"
#include "core/workspace/workspace.hpp"
#include "python/classes.hpp"

namespace drev::py {

// A Python LogManager over the workspace's log manager.
Ref wrap_log_manager(std::shared_ptr<Workspace> workspace);

}  // namespace drev::py
