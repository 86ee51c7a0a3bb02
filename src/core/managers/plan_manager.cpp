// Selecting the plan files of a day and answering questions about them.

#include "core/managers/plan_manager.hpp"

#include <algorithm>

#include "core/base/text.hpp"
#include "core/base/utf8.hpp"
#include "core/storage/file_name_part.hpp"

namespace drev {

namespace {

// Both bounds are inclusive; a missing valid_until means the plan stays valid with no end.
bool is_valid_on(const Plan& plan, Date date) {
  return plan.valid_from <= date && (!plan.valid_until || *plan.valid_until >= date);
}

// Each value gets its plan's source as a prefix: source "local" with value "dev" gives
// "local:dev".
void append_qualified(std::vector<std::string>& out, const Plan& plan,
                      const std::vector<std::string>& values) {
  for (const std::string& value : values) out.push_back(cat(plan.source, ":", value));
}

// Sorting first lets unique drop every duplicate: ["b","a","b"] becomes ["a","b"].
void sort_distinct(std::vector<std::string>& values) {
  std::ranges::sort(values);
  values.erase(std::unique(values.begin(), values.end()), values.end());
}

// Keys are "source:id", so trackers from different sources never collide.
void add_trackers(QualifiedTrackers& out, const Plan& plan) {
  for (const auto& [id, name] : plan.trackers) {
    out.insert_or_assign(cat(plan.source, ":", id), name);
  }
}

using ListOf = const std::vector<std::string> Plan::*;

// The list picked by `list` from every plan, qualified, sorted and without repeats.
std::vector<std::string> qualified_values(const PlanMap& plans, ListOf list) {
  std::vector<std::string> values;
  for (const auto& [source, plan] : plans) append_qualified(values, plan, plan.*list);
  sort_distinct(values);
  return values;
}

}  // namespace

// A file whose name does not parse is skipped. An empty or non-UTF-8 name, however, fails the
// whole listing.
Task<std::vector<Path>> PlanManager::find_plan_files_for_date(Date date) const {
  auto listed = co_await storage_->list_files(storage_->plan_dir(), "*.toml");
  if (!listed) co_return fail(std::move(listed.error()).context("Failed to list plan files"));
  // Per source named in the file name: the latest file dated on or before the day.
  std::map<std::string, std::pair<Date, Path>> latest;
  for (Path& path : *listed) {
    const std::string_view whole = path.native();
    // With no '/', rfind returns npos, and npos + 1 wraps to 0, so the whole path becomes the
    // name.
    const std::string_view name = whole.substr(whole.rfind('/') + 1);
    if (name.empty() || !is_valid_utf8(name)) co_return fail("Invalid filename");
    auto parsed = parse_plan_file_name(name);
    if (!parsed || parsed->valid_from > date) continue;
    // Only a strictly later valid_from replaces an entry, so on a tie the first file listed is
    // kept.
    auto [entry, inserted] = latest.try_emplace(parsed->source, parsed->valid_from, path);
    if (!inserted && parsed->valid_from > entry->second.first) {
      entry->second = {parsed->valid_from, std::move(path)};
    }
  }
  std::vector<Path> paths;
  paths.reserve(latest.size());
  // One path per source, in the map's source order.
  for (auto& [source, dated] : latest) paths.push_back(std::move(dated.second));
  co_return paths;
}

Task<Plan> PlanManager::read_plan(const Path& path) const {
  auto text = co_await storage_->read_string(path);
  if (!text) {
    co_return fail(
        std::move(text.error()).context(cat("Failed to read plan file: ", path.string())));
  }
  auto plan = Plan::from_toml(*text);
  if (!plan) {
    co_return fail(
        std::move(plan.error()).context(cat("Failed to parse plan file: ", path.string())));
  }
  co_return std::move(*plan);
}

// The files are read one at a time, and the first failure ends the call. The plan's own validity
// is checked again, so a file picked by its name can still drop out.
Task<PlanMap> PlanManager::get_plans(Date date) const {
  auto paths = co_await find_plan_files_for_date(date);
  if (!paths) co_return fail(std::move(paths).error());
  PlanMap plans;
  for (const Path& path : *paths) {
    auto plan = co_await read_plan(path);
    if (!plan) co_return fail(std::move(plan).error());
    // A later file whose plan starts after the day is not replaced by an older one.
    if (!is_valid_on(*plan, date)) continue;
    // The key is the source written inside the plan, which can differ from the file name's source;
    // when two plans share it, the later valid_from wins.
    auto [entry, inserted] = plans.try_emplace(plan->source, *plan);
    if (!inserted && plan->valid_from > entry->second.valid_from) entry->second = std::move(*plan);
  }
  co_return plans;
}

// Declares `plans` in the calling coroutine and returns its failure; it can be used only inside a
// coroutine returning a Task.
#define DREV_CO_PLANS(plans, date)               \
  auto plans = co_await get_plans(date);         \
  if (!plans) co_return fail(std::move(plans).error())

Task<std::vector<std::string>> PlanManager::get_roles(Date date) const {
  DREV_CO_PLANS(plans, date);
  co_return qualified_values(*plans, &Plan::roles);
}

Task<std::vector<std::string>> PlanManager::get_impacts(Date date) const {
  DREV_CO_PLANS(plans, date);
  co_return qualified_values(*plans, &Plan::impacts);
}

Task<std::vector<std::string>> PlanManager::get_modes(Date date) const {
  DREV_CO_PLANS(plans, date);
  co_return qualified_values(*plans, &Plan::modes);
}

Task<std::vector<std::string>> PlanManager::get_subjects(Date date) const {
  DREV_CO_PLANS(plans, date);
  co_return qualified_values(*plans, &Plan::subjects);
}

Task<QualifiedTrackers> PlanManager::get_trackers(Date date) const {
  DREV_CO_PLANS(plans, date);
  QualifiedTrackers trackers;
  for (const auto& [source, plan] : *plans) add_trackers(trackers, plan);
  co_return trackers;
}

// `tracker_id` is matched against each plan's unqualified keys, in source order, and the first
// match wins.
Task<std::optional<Plan>> PlanManager::get_plan_by_tracker_id(std::string tracker_id,
                                                               Date date) const {
  DREV_CO_PLANS(plans, date);
  for (const auto& [source, plan] : *plans) {
    if (plan.trackers.contains(tracker_id)) co_return std::optional<Plan>{plan};
  }
  co_return std::optional<Plan>{};
}

Task<std::optional<Plan>> PlanManager::get_local_plan(Date date) const {
  DREV_CO_PLANS(plans, date);
  const auto local = plans->find("local");
  if (local == plans->end()) co_return std::optional<Plan>{};
  // The plan is moved out of the local map, which is dropped afterwards.
  co_return std::optional<Plan>{std::move(local->second)};
}

Task<Plan> PlanManager::get_local_plan_or_create(Date date) const {
  auto local = co_await get_local_plan(date);
  if (!local) co_return fail(std::move(local).error());
  if (*local) co_return std::move(**local);
  // A new empty plan for source "local" valid from `date`; nothing is written here.
  co_return Plan{.source = "local", .valid_from = date};
}

Task<std::vector<SessionHint>> PlanManager::get_session_hints(Date date) const {
  DREV_CO_PLANS(plans, date);
  std::vector<SessionHint> hints;
  for (const auto& [source, plan] : *plans) {
    hints.insert(hints.end(), plan.hints.begin(), plan.hints.end());
  }
  co_return hints;
}

Task<std::optional<Remote>> PlanManager::read_remote_for(const std::string& source) const {
  // A source that cannot name a file has no remote file; its path is never built.
  if (!check_file_name_part("plan source", source)) co_return std::optional<Remote>{};
  // The remote is "<source>.toml" under remotes_dir, and a missing file is not an error.
  const Path path = storage_->remotes_dir() / (source + ".toml");
  if (!storage_->exists(path)) co_return std::optional<Remote>{};
  auto text = co_await storage_->read_string(path);
  if (!text) {
    co_return fail(
        std::move(text.error()).context(cat("Failed to read remote config: ", path.string())));
  }
  auto remote = Remote::from_toml(*text);
  if (!remote) {
    co_return fail(
        std::move(remote.error()).context(cat("Failed to parse remote config: ", path.string())));
  }
  co_return std::optional<Remote>{std::move(*remote)};
}

namespace {

// The tracker mappings of one plan's remote appended to `rows`; `what` opens
// the failure message ("Failed to generate tracker mappings for remote").
Result<void> append_mappings(std::vector<TrackerMapping>& rows, const Remote& remote,
                             const Plan& plan, std::string_view what) {
  auto mappings = remote.generate_tracker_mappings(plan);
  // The context reads, e.g., "<what> 'id'" with the remote's id.
  if (!mappings) return fail(std::move(mappings.error()).context(cat(what, " '", remote.id, "'")));
  rows.insert(rows.end(), mappings->begin(), mappings->end());
  return {};
}

}  // namespace

// Plans without a remote add nothing; a remote that fails to read, parse or generate stops the
// whole call.
Task<std::vector<TrackerMapping>> PlanManager::get_tracker_mappings(Date date) const {
  DREV_CO_PLANS(plans, date);
  std::vector<TrackerMapping> rows;
  for (const auto& [source, plan] : *plans) {
    auto remote = co_await read_remote_for(plan.source);
    if (!remote) co_return fail(std::move(remote).error());
    if (!*remote) continue;
    DREV_CO_CHECK(
        append_mappings(rows, **remote, plan, "Failed to generate tracker mappings for remote"));
  }
  co_return rows;
}

// Gathers everything a new session needs from one get_plans call. Hints and mappings keep plan
// order, repeats included, while the four lists are sorted and made distinct at the end.
Task<StartData> PlanManager::get_start_data(Date date) const {
  DREV_CO_PLANS(plans, date);
  StartData data;
  for (const auto& [source, plan] : *plans) {
    append_qualified(data.roles, plan, plan.roles);
    append_qualified(data.impacts, plan, plan.impacts);
    append_qualified(data.modes, plan, plan.modes);
    append_qualified(data.subjects, plan, plan.subjects);
    add_trackers(data.trackers, plan);
    data.hints.insert(data.hints.end(), plan.hints.begin(), plan.hints.end());
    auto remote = co_await read_remote_for(plan.source);
    if (!remote) co_return fail(std::move(remote).error());
    if (!*remote) continue;
    DREV_CO_CHECK(append_mappings(data.tracker_mappings, **remote, plan,
                                  "Failed to generate tracker mappings for"));
  }
  for (auto* list : {&data.roles, &data.impacts, &data.modes, &data.subjects}) sort_distinct(*list);
  co_return data;
}

// Only forwards to the plugin host; neither the storage nor a date is used.
Task<PluginInstances> PlanManager::remotes(PluginHost& plugins) {
  co_return co_await plugins.plan_remotes();
}

}  // namespace drev
