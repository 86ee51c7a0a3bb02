// Writing plan files, and the operations that go over every plan file.

#include "core/managers/plan_manager.hpp"

#include <algorithm>

#include "core/base/text.hpp"

namespace drev {

namespace {

using ListOf = std::vector<std::string> Plan::*;

// Turns a field name into a pointer to the matching list member of Plan, so callers can read or
// edit that list through `plan.*list`. Only "role", "mode", "impact" and "subject" are accepted;
// any other name, "tracker" included, fails with "Unsupported field".
Result<ListOf> vocabulary_list(std::string_view field) {
  if (field == "role") return &Plan::roles;
  if (field == "mode") return &Plan::modes;
  if (field == "impact") return &Plan::impacts;
  if (field == "subject") return &Plan::subjects;
  return fail(cat("Unsupported field: ", field));
}

// The values of `field` in one plan, as the plan stores them.
Result<std::vector<std::string>> field_values(const Plan& plan, std::string_view field) {
  // Trackers are a map of id to name, not a list member, so they are handled here and only their
  // ids are returned; this is why usage stats accept "tracker" while renaming does not.
  if (field == "tracker") {
    std::vector<std::string> ids;
    for (const auto& [id, name] : plan.trackers) ids.push_back(id);
    return ids;
  }
  return plan.*DREV_TRY(vocabulary_list(field));
}

// The value without its "<source>:" prefix, so callers may pass either form.
std::string unqualified(const std::string& value, const Plan& plan) {
  // For a plan with source "work", "work:dev" becomes "dev", while "home:dev" and "dev" come back
  // unchanged.
  const std::string prefix = plan.source + ":";
  return value.starts_with(prefix) ? value.substr(prefix.size()) : value;
}

}  // namespace

// The remote's vocabulary mapping is applied before the file name and the TOML text are derived,
// so both come from the mapped plan. With no remote file, or a remote with an empty mapping, the
// plan is written as given.
Task<void> PlanManager::write_plan(Plan plan) const {
  auto remote = co_await read_remote_for(plan.source);
  if (!remote) co_return fail(std::move(remote).error());
  if (*remote && !(*remote)->vocabulary_mapping.empty()) {
    auto mapped = (*remote)->apply_vocabulary_mappings(plan);
    if (!mapped) {
      co_return fail(std::move(mapped.error())
                         .context(cat("Failed to apply vocabulary mappings for remote '",
                                      (*remote)->id, "'")));
    }
    plan = std::move(*mapped);
  }
  auto name = plan.file_name();
  if (!name) co_return fail(std::move(name).error());
  auto text = plan.to_toml(Plan::Layout::File);
  if (!text) co_return fail(std::move(text.error()).context("Failed to serialize plan to TOML"));
  // The plan directory is created on every write, so the first write into a new ledger succeeds;
  // the file at plan_dir / file_name is then written whole.
  auto directory = co_await storage_->create_dir_all(storage_->plan_dir());
  if (!directory) co_return fail(std::move(directory).error());
  auto written = co_await storage_->write_string(storage_->plan_dir() / *name, std::move(*text));
  if (!written) co_return fail(std::move(written.error()).context("Failed to write plan file"));
  co_return Result<void>{};
}

Task<std::vector<Plan>> PlanManager::read_all_plans() const {
  // Through the storage, so a ledger kept by a Python storage is read the same way.
  auto listed = co_await storage_->list_files(storage_->plan_dir(), "*.toml");
  if (!listed) {
    const std::string dir = storage_->plan_dir().string();
    co_return fail(std::move(listed.error()).context(cat("Failed to read plan directory: ", dir)));
  }
  std::vector<Plan> plans;
  for (const Path& path : *listed) {
    // Entries are checked for the ".toml" extension here as well, so anything the listing returns
    // without it is skipped.
    if (path.extension() != ".toml") continue;
    auto text = co_await storage_->read_string(path);
    // One file that cannot be read or parsed fails the whole call; no partial list is returned.
    if (!text) co_return fail(std::move(text).error());
    auto plan = Plan::from_toml(*text);
    if (!plan) co_return fail(std::move(plan).error());
    plans.push_back(std::move(*plan));
  }
  co_return plans;
}

Task<std::size_t> PlanManager::replace_field_in_all_plans(std::string field, std::string old_value,
                                                          std::string new_value) const {
  auto plans = co_await read_all_plans();
  if (!plans) co_return fail(std::move(plans).error());
  std::size_t written = 0;
  for (Plan& plan : *plans) {
    // A prefix is stripped only against the plan's own source: with old value "work:dev" and new
    // "work:ops", plan "work" has "dev" renamed to "ops", while plan "home" is searched for the
    // literal "work:dev".
    const std::string from = unqualified(old_value, plan);
    const std::string to = unqualified(new_value, plan);
    // Values that are equal after stripping leave nothing to rename; the skip comes before the
    // field check, so an unsupported field fails only when some plan has differing values.
    if (from == to) continue;
    auto list = vocabulary_list(field);
    if (!list) co_return fail(std::move(list).error());
    std::vector<std::string>& values = plan.**list;
    // Plans lacking the value are not rewritten, so the count is of changed files only; replace
    // then renames every occurrence, duplicates included.
    if (std::ranges::find(values, from) == values.end()) continue;
    std::ranges::replace(values, from, to);
    // Each write reapplies the remote's mapping; a failure here returns at once, and plans already
    // written stay changed.
    DREV_CO_CHECK(co_await write_plan(std::move(plan)));
    ++written;
  }
  co_return written;
}

Task<std::map<std::string, std::size_t>> PlanManager::get_field_usage_stats(
    std::string field) const {
  auto plans = co_await read_all_plans();
  if (!plans) co_return fail(std::move(plans).error());
  std::map<std::string, std::size_t> counts;
  for (const Plan& plan : *plans) {
    auto values = field_values(plan, field);
    if (!values) co_return fail(std::move(values).error());
    // Keys are the values as stored in each file, unqualified, so the same value in two sources
    // adds to one count.
    for (const std::string& value : *values) ++counts[value];
  }
  co_return counts;
}

}  // namespace drev
