/*
 * Checks and applies vocabulary mapping rules. validate refuses Tracker targets and requires the
 * field that matches target_type. try_match compiles the pattern and searches the value. On a
 * match it expands each present vocabulary template, then each tracker template, using the
 * captures, the original value and the source id. A failed template fails the whole match.
 */
#include "core/models/remote.hpp"

namespace drev {

namespace {

// A template expanded for one match, absent where the rule has none.
Result<std::optional<std::string>> expanded(const std::optional<std::string>& text,
                                            const MatchCaptures& captures,
                                            std::string_view original,
                                            std::string_view source_id) {
  // A missing template stays absent instead of expanding to empty text.
  if (!text) return std::optional<std::string>{};
  return std::optional<std::string>{
      DREV_TRY(VocabularyMapping::apply_template(*text, captures, original, source_id))};
}

}  // namespace

Result<void> VocabularyMapping::validate() const {
  switch (target_type) {
    case VocabularyType::Tracker:
      // Tracker is refused whatever fields the rule sets.
      return fail("Cannot map to tracker (trackers are source data only)");
    case VocabularyType::Role:
      if (!role) return fail("Role mapping requires 'role' field");
      break;
    case VocabularyType::Impact:
      if (!impact) return fail("Impact mapping requires 'impact' field");
      break;
    case VocabularyType::Mode:
      if (!mode) return fail("Mode mapping requires 'mode' field");
      break;
    case VocabularyType::Subject:
      if (!subject) return fail("Subject mapping requires 'subject' field");
      break;
  }
  // Fields other than the one for target_type are not checked here.
  return {};
}

// The pattern is compiled anew on each call, so every try_match compiles it again.
Result<RulePattern> VocabularyMapping::regex() const { return RulePattern::compile(pattern); }

Result<MappingResult> VocabularyMapping::expand_vocabulary(const MatchCaptures& captures,
                                                           std::string_view original,
                                                           std::string_view source_id) const {
  // Trackers stay unset here; try_match fills them from its own templates.
  return MappingResult{
      .role = DREV_TRY(expanded(role, captures, original, source_id)),
      .impact = DREV_TRY(expanded(impact, captures, original, source_id)),
      .mode = DREV_TRY(expanded(mode, captures, original, source_id)),
      .subject = DREV_TRY(expanded(subject, captures, original, source_id)),
      .trackers = std::nullopt,
      .target_type = target_type,
  };
}

Result<std::optional<MappingResult>> VocabularyMapping::try_match(
    std::string_view value, std::string_view source_id) const {
  const std::optional<MatchCaptures> captures = DREV_TRY(regex()).search(value);
  if (!captures) return std::optional<MappingResult>{};
  MappingResult result = DREV_TRY(expand_vocabulary(*captures, value, source_id));
  // An absent tracker list leaves result.trackers unset, while a present but empty list gives an
  // empty vector.
  if (trackers) {
    result.trackers.emplace();
    for (const std::string& tracker : *trackers) {
      result.trackers->push_back(DREV_TRY(apply_template(tracker, *captures, value, source_id)));
    }
  }
  return std::optional<MappingResult>{std::move(result)};
}

}  // namespace drev
