#pragma once

// A remote: a configured plan source (a plugin, its connection settings) with
// rules that translate what the source provides into the local vocabulary.

#include <toml++/toml.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.hpp"
#include "core/models/plan.hpp"
#include "core/models/rule_pattern.hpp"

namespace drev {

// The part of a plan a rule reads, or the vocabulary list it fills.
enum class VocabularyType { Tracker, Role, Impact, Mode, Subject };

// "tracker", "role", "impact", "mode" or "subject".
std::string_view vocabulary_type_name(VocabularyType type);

// The type a remote file names: the canonical names, and "objective" for
// Impact and "action" for Mode. Any other spelling fails with "unknown
// variant `<spelling>`, expected one of `tracker`, `role`, ...".
Result<VocabularyType> vocabulary_type_from(std::string_view spelling);

// The remote's own vocabulary, handed to its plugin; the mapping rules do not read it.
struct RemoteVocabulary {
  std::vector<std::string> roles{};
  std::vector<std::string> impacts{};
  std::vector<std::string> modes{};
  std::vector<std::string> subjects{};

  bool operator==(const RemoteVocabulary&) const = default;
};

// The values one match of a rule produces: each present when the rule has
// that template.
struct MappingResult {
  std::optional<std::string> role{};
  std::optional<std::string> impact{};
  std::optional<std::string> mode{};
  std::optional<std::string> subject{};
  std::optional<std::vector<std::string>> trackers{};
  VocabularyType target_type = VocabularyType::Role;

  bool operator==(const MappingResult&) const = default;

  // Whether at least one of role, impact, mode and subject was produced.
  bool produces_vocabulary() const { return role || impact || mode || subject; }
};

// One mapping rule: a pattern matched against source values and templates
// filled from its named groups ("{client|lowercase}-team"). Every field has a
// default, so a rule built in code names only the fields it uses.
struct VocabularyMapping {
  VocabularyType source_type = VocabularyType::Tracker;
  VocabularyType target_type = VocabularyType::Role;
  std::string pattern{};
  std::optional<std::string> role{};
  std::optional<std::string> impact{};
  std::optional<std::string> mode{};
  std::optional<std::string> subject{};
  std::optional<std::string> title{};
  std::optional<std::vector<std::string>> trackers{};

  bool operator==(const VocabularyMapping&) const = default;

  // Fails unless the rule has the template its target needs; a tracker is
  // never a target.
  Result<void> validate() const;

  // `pattern` compiled; fails with "Invalid regex pattern '<pattern>': <reason>".
  Result<RulePattern> regex() const;

  // Nothing when `pattern` does not match `value`; else the templates
  // expanded (role, impact, mode, subject, then trackers), the first failing
  // expansion ending the call. Compiles the pattern on every call.
  Result<std::optional<MappingResult>> try_match(std::string_view value,
                                                 std::string_view source_id) const;

  // The role, impact, mode and subject templates expanded for one match, in
  // that order; `trackers` is left out.
  Result<MappingResult> expand_vocabulary(const MatchCaptures& captures,
                                          std::string_view original,
                                          std::string_view source_id) const;

  // Expands the {name} and {name|filter|...} placeholders of `text`: "source_id"
  // and "original" name the two given values, any other name a group of the
  // match. Filters: trim, lowercase, uppercase, slugify. Text that forms no
  // placeholder is copied unchanged.
  static Result<std::string> apply_template(std::string_view text, const MatchCaptures& captures,
                                            std::string_view original,
                                            std::string_view source_id);
};

// Which session fields a tracker implies, by one tracker rule.
struct TrackerMapping {
  std::string tracker_id{};  // "<plan source>:<tracker id>"
  std::string tracker_name{};
  std::string hint_title{};  // the rule's title, or the tracker name when it has none
  std::optional<std::string> role{};  // qualified
  std::optional<std::string> impact{};
  std::optional<std::string> mode{};
  std::optional<std::string> subject{};

  bool operator==(const TrackerMapping&) const = default;
};

// A remote file: read from TOML, never written by the core.
struct Remote {
  std::string id{};
  std::string plugin{};
  toml::table connection{};
  RemoteVocabulary vocabulary{};
  std::vector<VocabularyMapping> vocabulary_mapping{};

  bool operator==(const Remote&) const = default;

  // The reader's message, with its line and column, for an unreadable text.
  static Result<Remote> from_toml(std::string_view text);

  // A new plan with the rules applied in file order: vocabulary lists gain the
  // values produced, and tracker rules add a hint for each tracker that has
  // none. Every rule is validated first; any failure ends the whole operation.
  Result<Plan> apply_vocabulary_mappings(const Plan& plan) const;

  // One row per tracker rule and tracker it matches with at least one value
  // produced; rules are not validated.
  Result<std::vector<TrackerMapping>> generate_tracker_mappings(const Plan& plan) const;
};

}  // namespace drev
