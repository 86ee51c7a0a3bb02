#pragma once

// The Python shapes of what the plan manager answers.

#include <map>
#include <string>

#include "core/managers/plan_manager.hpp"
#include "python/py.hpp"

namespace drev::py {

// Keys "tracker_id", "tracker_name", "hint_title", "role", "subject",
// "impact", "mode"; the last four None where the rule sets nothing.
Ref mapping_dict(const TrackerMapping& mapping);
Ref mapping_list(const std::vector<TrackerMapping>& mappings);
// Hint dicts with every key, as the Plan.hints property gives them.
Ref hint_list(const std::vector<SessionHint>& hints);
// Keys "roles", "impacts", "modes", "subjects", "trackers", "hints", "tracker_mappings".
Ref start_data_dict(const StartData& data);
Ref plan_dict_of(const PlanMap& plans);
Ref count_dict(const std::map<std::string, std::size_t>& counts);

}  // namespace drev::py
