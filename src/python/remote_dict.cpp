// A remote as the Python dict that get_remote_configs returns.

#include "python/plugin_manager.hpp"
#include "python/toml_values.hpp"

namespace drev::py {

namespace {

Ref type_name_of(VocabularyType type) { return str(vocabulary_type_name(type)); }

// An absent value leaves the key out of the dict rather than setting None.
void set_if_present(PyObject* dict, const char* key, const std::optional<std::string>& value) {
  if (value) set_item(dict, key, str(*value));
}

Ref vocabulary_dict(const RemoteVocabulary& vocabulary) {
  Ref dict = check(PyDict_New());
  // The four vocabulary lists are always present, empty or not.
  set_item(dict.get(), "roles", str_list(vocabulary.roles));
  set_item(dict.get(), "impacts", str_list(vocabulary.impacts));
  set_item(dict.get(), "modes", str_list(vocabulary.modes));
  set_item(dict.get(), "subjects", str_list(vocabulary.subjects));
  return dict;
}

// Only source_type, target_type and pattern are always present. Trackers is set whenever it holds
// a list, so an empty list still appears while an absent one does not.
Ref rule_dict(const VocabularyMapping& rule) {
  Ref dict = check(PyDict_New());
  set_item(dict.get(), "source_type", type_name_of(rule.source_type));
  set_item(dict.get(), "target_type", type_name_of(rule.target_type));
  set_item(dict.get(), "pattern", str(rule.pattern));
  set_if_present(dict.get(), "role", rule.role);
  set_if_present(dict.get(), "impact", rule.impact);
  set_if_present(dict.get(), "mode", rule.mode);
  set_if_present(dict.get(), "subject", rule.subject);
  set_if_present(dict.get(), "title", rule.title);
  if (rule.trackers) set_item(dict.get(), "trackers", str_list(*rule.trackers));
  return dict;
}

}  // namespace

Ref remote_dict(const Remote& remote) {
  // The rules keep the order of vocabulary_mapping.
  Ref rules = check(PyList_New(0));
  for (const VocabularyMapping& rule : remote.vocabulary_mapping) {
    check_status(PyList_Append(rules.get(), rule_dict(rule).get()));
  }
  Ref dict = check(PyDict_New());
  set_item(dict.get(), "id", str(remote.id));
  set_item(dict.get(), "plugin", str(remote.plugin));
  // Connection dates are written as tagged text rather than as Python date objects.
  set_item(dict.get(), "connection", python_dict_of(remote.connection, TomlDates::AsTaggedText));
  set_item(dict.get(), "vocabulary", vocabulary_dict(remote.vocabulary));
  set_item(dict.get(), "vocabulary_mapping", rules);
  return dict;
}

}  // namespace drev::py
