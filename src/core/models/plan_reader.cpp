/*
 * Reads a plan from TOML text. The document is parsed once, and each top-level field is then read
 * through TomlFields: trackers come from a table of strings and hints from an array of tables.
 * Dates go through parse_plan_date with a pattern that lets white space stand around the numbers.
 * For "modes" and "impacts", string_list is also given "actions" and "objectives".
 */
#include "core/base/text.hpp"
#include "core/models/plan.hpp"
#include "core/models/toml_document.hpp"
#include "core/models/toml_fields.hpp"

namespace drev {

namespace {

// Plan files are edited by hand: white space may stand around the numbers.
Result<Date> read_date(std::string_view text) { return parse_plan_date(text, "%Y -%m -%d "); }

// `number` is one-based, so the first array element is reported as hint 1. An element that is not
// a table fails with its TOML kind, located at that node.
Result<SessionHint> hint_from_node(const toml::node& node, size_t number) {
  const auto* table = node.as_table();
  const std::string place = cat(" in hint ", number);
  if (table == nullptr) {
    return fail(located(cat("invalid type for hint ", number, ": expected a table, found ",
                            toml_kind(node)),
                        node));
  }
  // The " in hint N" suffix lets field errors name the hint they come from.
  const TomlFields fields(*table, place);
  return SessionHint{
      .title = DREV_TRY(fields.required_string("title")),
      .role = DREV_TRY(fields.optional_string("role")),
      .impact = DREV_TRY(fields.optional_string("impact")),
      .mode = DREV_TRY(fields.optional_string("mode")),
      .subject = DREV_TRY(fields.optional_string("subject")),
      .trackers = DREV_TRY(fields.string_list("trackers")),
  };
}

Result<PlanTrackers> trackers_from(const TomlFields& fields) {
  PlanTrackers trackers;
  const toml::table* table = DREV_TRY(fields.optional_table("trackers"));
  if (table == nullptr) return trackers;
  // Each value must be a string. The first one that is not fails the whole table, so a plan is
  // never read with some trackers dropped.
  for (const auto& [id, name] : *table) {
    const auto* text = name.as_string();
    if (text == nullptr) return fail(fields.wrong_type("trackers", "a table of strings", name));
    trackers.emplace(id.str(), text->get());
  }
  return trackers;
}

Result<std::vector<SessionHint>> hints_from(const TomlFields& fields) {
  std::vector<SessionHint> hints;
  const toml::array* array = DREV_TRY(fields.optional_array("hints"));
  if (array == nullptr) return hints;
  hints.reserve(array->size());
  for (size_t i = 0; i < array->size(); ++i) {
    // Elements are read in array order, so the hints keep the order the file gives them.
    hints.push_back(DREV_TRY(hint_from_node(*array->get(i), i + 1)));
  }
  return hints;
}

}  // namespace

Result<Plan> Plan::from_toml(std::string_view text) {
  const toml::table document = DREV_TRY(parse_toml_document(text));
  const TomlFields fields(document);
  // Designated initializers run in order, so fields are read top to bottom in the order listed
  // here.
  return Plan{
      .source = DREV_TRY(fields.required_string("source")),
      .valid_from = DREV_TRY(fields.required_date("valid_from", read_date)),
      .valid_until = DREV_TRY(fields.optional_date("valid_until", read_date)),
      .roles = DREV_TRY(fields.string_list("roles")),
      .modes = DREV_TRY(fields.string_list("modes", "actions")),
      .impacts = DREV_TRY(fields.string_list("impacts", "objectives")),
      .subjects = DREV_TRY(fields.string_list("subjects")),
      .trackers = DREV_TRY(trackers_from(fields)),
      .hints = DREV_TRY(hints_from(fields)),
  };
}

}  // namespace drev
