/*
 * Builds the Python dicts and lists that the plan manager methods return, each as a new object
 * filled item by item. Every dict insert goes through set_item or through PyDict_SetItem checked
 * by check_status. start_data_dict is composed from str_list, str_dict, hint_list and
 * mapping_list, so its nested values share the shapes of the single-purpose methods.
 */
#include "python/plan_manager_dicts.hpp"

#include "python/convert.hpp"
#include "python/plan.hpp"
#include "python/text_collections.hpp"

namespace drev::py {

namespace {


}  // namespace

// The first three keys are always strings. The last four pass through from_optional_text, so an
// unset field becomes None.
Ref mapping_dict(const TrackerMapping& mapping) {
  Ref dict = check(PyDict_New());
  set_item(dict.get(), "tracker_id", str(mapping.tracker_id));
  set_item(dict.get(), "tracker_name", str(mapping.tracker_name));
  set_item(dict.get(), "hint_title", str(mapping.hint_title));
  set_item(dict.get(), "role", from_optional_text(mapping.role));
  set_item(dict.get(), "subject", from_optional_text(mapping.subject));
  set_item(dict.get(), "impact", from_optional_text(mapping.impact));
  set_item(dict.get(), "mode", from_optional_text(mapping.mode));
  return dict;
}

// One mapping_dict per mapping, in the vector's order.
Ref mapping_list(const std::vector<TrackerMapping>& mappings) {
  return list_of(mappings, mapping_dict);
}

Ref hint_list(const std::vector<SessionHint>& hints) { return list_of(hints, hint_view); }

Ref start_data_dict(const StartData& data) {
  Ref dict = check(PyDict_New());
  set_item(dict.get(), "roles", str_list(data.roles));
  set_item(dict.get(), "impacts", str_list(data.impacts));
  set_item(dict.get(), "modes", str_list(data.modes));
  set_item(dict.get(), "subjects", str_list(data.subjects));
  set_item(dict.get(), "trackers", str_dict(data.trackers));
  set_item(dict.get(), "hints", hint_list(data.hints));
  set_item(dict.get(), "tracker_mappings", mapping_list(data.tracker_mappings));
  return dict;
}

// Keys are source names and values are new Python Plan wrappers, inserted in the map's iteration
// order.
Ref plan_dict_of(const PlanMap& plans) {
  Ref dict = check(PyDict_New());
  for (const auto& [source, plan] : plans) {
    check_status(PyDict_SetItem(dict.get(), str(source).get(), wrap_plan(plan).get()));
  }
  return dict;
}

// Each size_t count is cast to long long to become a Python int.
Ref count_dict(const std::map<std::string, std::size_t>& counts) {
  Ref dict = check(PyDict_New());
  for (const auto& [value, count] : counts) {
    check_status(PyDict_SetItem(dict.get(), str(value).get(),
                                integer(static_cast<long long>(count)).get()));
  }
  return dict;
}

}  // namespace drev::py
