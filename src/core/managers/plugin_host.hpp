#pragma once

// The core's view of the plugins: instances made from the remote files by the
// binding layer, which is the only code that knows they are Python objects.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/models/log.hpp"
#include "core/models/timesheet.hpp"
#include "core/runtime/task.hpp"

namespace drev {

// A configured plugin instance. The core hands it on, and asks an audience
// plugin for timesheets; those calls run the plugin's code on this thread.
class PluginInstance {
 public:
  virtual ~PluginInstance() = default;

  // The plugin's timesheet of `log`; fails with "Failed to compile
  // timesheet: " and why.
  virtual Result<Timesheet> compile_time_sheet(const Log& log) const = 0;
  // Hands `timesheet` to the plugin; a failure's message is why, alone.
  virtual Result<void> submit_timesheet(const Timesheet& timesheet) const = 0;
};

using PluginInstances = std::vector<std::shared_ptr<PluginInstance>>;

class PluginHost {
 public:
  virtual ~PluginHost() = default;

  // One new instance per remote file, in file order.
  virtual Task<PluginInstances> plan_remotes() = 0;
  // The first instance whose id is `audience_id`; null when there is none.
  virtual Task<std::shared_ptr<PluginInstance>> get_audience_by_id(std::string audience_id) = 0;
};

// A plugin host with the lock that keeps its users one at a time. The lock
// is taken by whoever starts an operation that uses the host, before the
// operation runs: a caller that waits for it must not hold anything the
// holder needs (the interpreter lock, for Python callers).
struct LockedPluginHost {
  std::mutex lock;
  std::shared_ptr<PluginHost> host;
};

}  // namespace drev
