#pragma once

#include <string>

#include "core/managers/plugin_host.hpp"

namespace drev::test {

// An audience plugin that compiles a log into a timesheet of its sessions
// and counts its calls; `refusal`, when set, is why every call fails.
class FakeAudience final : public PluginInstance {
 public:
  explicit FakeAudience(std::string refusal = {}) : refusal_(std::move(refusal)) {}

  mutable int compiled = 0;
  mutable int submitted = 0;

  Result<Timesheet> compile_time_sheet(const Log& log) const override {
    ++compiled;
    if (!refusal_.empty()) return fail(refusal_);
    const ZonedDateTime compiled_at{Instant{}, log.timezone};
    return Timesheet::make({}, log.date, compiled_at, log.timezone, log.timeline, {},
                           {.audience_id = "acme", .log_hash = "set by the plugin"});
  }

  Result<void> submit_timesheet(const Timesheet&) const override {
    ++submitted;
    if (!refusal_.empty()) return fail(refusal_);
    return {};
  }

 private:
  std::string refusal_;
};

}  // namespace drev::test
