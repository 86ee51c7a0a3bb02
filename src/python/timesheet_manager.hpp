#pragma once

#include <memory>

#include "core/managers/timesheet_manager.hpp"
#include "python/classes.hpp"

namespace drev::py {

// A Python TimesheetManager over `timesheets`; it does not keep the
// workspace alive.
Ref wrap_timesheet_manager(std::shared_ptr<TimesheetManager> timesheets);

}  // namespace drev::py
