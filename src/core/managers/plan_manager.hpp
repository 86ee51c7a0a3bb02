#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/models/plan.hpp"
#include "core/managers/plugin_host.hpp"
#include "core/models/remote.hpp"
#include "core/runtime/task.hpp"
#include "core/storage/storage.hpp"

namespace drev {

// The plans valid on a day, keyed by their source.
using PlanMap = std::map<std::string, Plan>;
// Qualified tracker id ("work:ABC-1") to display name.
using QualifiedTrackers = std::map<std::string, std::string>;

// Everything a session start offers, gathered in one pass over the day's plans.
struct StartData {
  std::vector<std::string> roles;
  std::vector<std::string> impacts;
  std::vector<std::string> modes;
  std::vector<std::string> subjects;
  QualifiedTrackers trackers;
  std::vector<SessionHint> hints;
  std::vector<TrackerMapping> tracker_mappings;

  bool operator==(const StartData&) const = default;
};

// Reads and writes the plan files. Holds nothing but the storage: every call
// reads the files afresh, so hand edits show at once.
class PlanManager {
 public:
  explicit PlanManager(std::shared_ptr<Storage> storage) : storage_(std::move(storage)) {}

  Task<PlanMap> get_plans(Date date) const;
  // Sorted, distinct qualified values of the day's plans.
  Task<std::vector<std::string>> get_roles(Date date) const;
  Task<std::vector<std::string>> get_impacts(Date date) const;
  Task<std::vector<std::string>> get_modes(Date date) const;
  Task<std::vector<std::string>> get_subjects(Date date) const;
  Task<QualifiedTrackers> get_trackers(Date date) const;
  // The first plan whose own (unqualified) tracker ids hold `tracker_id`.
  Task<std::optional<Plan>> get_plan_by_tracker_id(std::string tracker_id, Date date) const;
  Task<std::optional<Plan>> get_local_plan(Date date) const;
  // The local plan, or a new empty one valid from `date` (not written).
  Task<Plan> get_local_plan_or_create(Date date) const;
  Task<std::vector<SessionHint>> get_session_hints(Date date) const;
  Task<std::vector<TrackerMapping>> get_tracker_mappings(Date date) const;
  Task<StartData> get_start_data(Date date) const;

  // Writes the plan file, after applying the rules of the source's remote.
  Task<void> write_plan(Plan plan) const;
  // Renames a role, mode, impact or subject in every plan file; the number
  // of plans written.
  Task<std::size_t> replace_field_in_all_plans(std::string field, std::string old_value,
                                               std::string new_value) const;
  // How often each value of a field occurs over all plan files.
  Task<std::map<std::string, std::size_t>> get_field_usage_stats(std::string field) const;

  // The plan remote plugin instances; the caller holds the host's lock.
  static Task<PluginInstances> remotes(PluginHost& plugins);

 private:
  Task<std::vector<Path>> find_plan_files_for_date(Date date) const;
  Task<Plan> read_plan(const Path& path) const;
  Task<std::vector<Plan>> read_all_plans() const;
  // The remote file named after `source`, when there is one.
  Task<std::optional<Remote>> read_remote_for(const std::string& source) const;

  std::shared_ptr<Storage> storage_;
};

}  // namespace drev
