#include <algorithm>

#include "core/base/text.hpp"
#include "core/models/remote.hpp"

namespace drev {

namespace {

// One value a rule reads from a plan, with the qualified id it stands for.
struct SourceItem {
  std::string source_id;
  std::string_view value;
};

std::vector<SourceItem> items_of(const std::vector<std::string>& list, const Plan& plan) {
  std::vector<SourceItem> items;
  items.reserve(list.size());
  for (const std::string& entry : list) items.push_back({cat(plan.source, ":", entry), entry});
  return items;
}

// Trackers are read by display name; vocabulary entries by themselves.
std::vector<SourceItem> source_items(const Plan& plan, VocabularyType type) {
  switch (type) {
    case VocabularyType::Tracker: {
      std::vector<SourceItem> items;
      items.reserve(plan.trackers.size());
      for (const auto& [id, name] : plan.trackers) {
        items.push_back({cat(plan.source, ":", id), name});
      }
      return items;
    }
    case VocabularyType::Role: return items_of(plan.roles, plan);
    case VocabularyType::Impact: return items_of(plan.impacts, plan);
    case VocabularyType::Mode: return items_of(plan.modes, plan);
    case VocabularyType::Subject: return items_of(plan.subjects, plan);
  }
  return {};
}

// A produced value that already names a source ("work:dev") is kept as it is.
std::optional<std::string> qualified(const std::optional<std::string>& value,
                                     std::string_view source) {
  if (!value || value->find(':') != std::string::npos) return value;
  return cat(source, ":", *value);
}

bool has_hint_for(const Plan& plan, std::string_view source_id) {
  return std::ranges::any_of(plan.hints, [&](const SessionHint& hint) {
    return std::ranges::find(hint.trackers, source_id) != hint.trackers.end();
  });
}

// The rule's title template expanded for a match on a tracker's name, or the
// name itself when the rule has no title.
Result<std::string> title_for(const VocabularyMapping& rule, const MatchCaptures& captures,
                              std::string_view name, std::string_view source_id) {
  if (!rule.title) return std::string(name);
  return VocabularyMapping::apply_template(*rule.title, captures, name, source_id);
}

// The title of a hint made for a tracker: the pattern is matched against the
// name once more for the title's groups.
Result<std::string> hint_title(const VocabularyMapping& rule, std::string_view name,
                               std::string_view source_id) {
  if (!rule.title) return std::string(name);
  const std::optional<MatchCaptures> captures = DREV_TRY(rule.regex()).search(name);
  if (!captures) return std::string(name);
  return title_for(rule, *captures, name, source_id);
}

Result<void> add_hint_for_tracker(Plan& plan, const VocabularyMapping& rule,
                                  const MappingResult& result, const SourceItem& tracker) {
  if (!result.produces_vocabulary() || has_hint_for(plan, tracker.source_id)) return {};
  plan.hints.push_back(SessionHint{
      .title = DREV_TRY(hint_title(rule, tracker.value, tracker.source_id)),
      .role = qualified(result.role, plan.source),
      .impact = qualified(result.impact, plan.source),
      .mode = qualified(result.mode, plan.source),
      .subject = qualified(result.subject, plan.source),
      .trackers = {tracker.source_id},
  });
  return {};
}

Result<void> add_unique(std::vector<std::string>& list, const std::optional<std::string>& value,
                        std::string_view missing_message) {
  if (!value) return fail(std::string(missing_message));
  if (std::ranges::find(list, *value) == list.end()) list.push_back(*value);
  return {};
}

// The produced value joins the target list unqualified, as plans store values.
Result<void> add_target(Plan& plan, const MappingResult& result) {
  switch (result.target_type) {
    case VocabularyType::Tracker: return fail("Cannot map to tracker type");
    case VocabularyType::Role:
      return add_unique(plan.roles, result.role, "Role mapping must produce a role");
    case VocabularyType::Impact:
      return add_unique(plan.impacts, result.impact, "Impact mapping must produce an impact");
    case VocabularyType::Mode:
      return add_unique(plan.modes, result.mode, "Mode mapping must produce a mode");
    case VocabularyType::Subject:
      return add_unique(plan.subjects, result.subject, "Subject mapping must produce a subject");
  }
  return {};
}

}  // namespace

Result<Plan> Remote::apply_vocabulary_mappings(const Plan& plan) const {
  for (const VocabularyMapping& rule : vocabulary_mapping) DREV_CHECK(rule.validate());
  Plan mapped = plan;
  for (const VocabularyMapping& rule : vocabulary_mapping) {
    // Items come from the input plan, so values added by earlier rules are not matched again.
    for (const SourceItem& item : source_items(plan, rule.source_type)) {
      const std::optional<MappingResult> result =
          DREV_TRY(rule.try_match(item.value, item.source_id));
      if (!result) continue;
      if (rule.source_type == VocabularyType::Tracker) {
        DREV_CHECK(add_hint_for_tracker(mapped, rule, *result, item));
      }
      DREV_CHECK(add_target(mapped, *result));
    }
  }
  return mapped;
}

Result<std::vector<TrackerMapping>> Remote::generate_tracker_mappings(const Plan& plan) const {
  std::vector<TrackerMapping> rows;
  for (const VocabularyMapping& rule : vocabulary_mapping) {
    if (rule.source_type != VocabularyType::Tracker) continue;
    const RulePattern pattern = DREV_TRY(rule.regex());
    for (const SourceItem& tracker : source_items(plan, VocabularyType::Tracker)) {
      const std::optional<MatchCaptures> captures = pattern.search(tracker.value);
      if (!captures) continue;
      const MappingResult result =
          DREV_TRY(rule.expand_vocabulary(*captures, tracker.value, tracker.source_id));
      if (!result.produces_vocabulary()) continue;
      rows.push_back(TrackerMapping{
          .tracker_id = tracker.source_id,
          .tracker_name = std::string(tracker.value),
          .hint_title = DREV_TRY(title_for(rule, *captures, tracker.value, tracker.source_id)),
          .role = qualified(result.role, plan.source),
          .impact = qualified(result.impact, plan.source),
          .mode = qualified(result.mode, plan.source),
          .subject = qualified(result.subject, plan.source),
      });
    }
  }
  return rows;
}

}  // namespace drev
