/*
 * Reads a remote from TOML text. id and plugin are required strings, connection is kept as a raw
 * TOML table, vocabulary is a nested table of string lists, and vocabulary_mapping is an array of
 * rule tables. In each rule, source_type and target_type are strings turned into VocabularyType,
 * and "objective" and "action" are accepted as keys for impact and mode. The rules are read but
 * not validated here.
 */
#include "core/base/text.hpp"
#include "core/models/remote.hpp"
#include "core/models/toml_document.hpp"
#include "core/models/toml_fields.hpp"

namespace drev {

namespace {

// A missing key, a value that is not a string, and an unknown spelling each fail differently. For
// an unknown spelling, the message from vocabulary_type_from is located at the node.
Result<VocabularyType> required_vocabulary_type(const TomlFields& fields, std::string_view key) {
  const toml::node* node = DREV_TRY(fields.find(key));
  if (node == nullptr) return fail(fields.missing(key));
  const auto* text = node->as_string();
  if (text == nullptr) return fail(fields.wrong_type(key, "a string", *node));
  auto type = vocabulary_type_from(text->get());
  if (!type) return fail(located(type.error().message(), *node));
  return *type;
}

// Absent when the key is missing, unlike an empty array.
Result<std::optional<std::vector<std::string>>> optional_string_list(const TomlFields& fields,
                                                                      std::string_view key) {
  // Presence is checked first, so a missing key stays absent while "trackers = []" gives an empty
  // list. The two differ in a MappingResult, whose trackers are present only when the rule has
  // that template.
  if (DREV_TRY(fields.find(key)) == nullptr) return std::nullopt;
  return DREV_TRY(fields.string_list(key));
}

Result<VocabularyMapping> rule_from_node(const toml::node& node, size_t number) {
  const auto* table = node.as_table();
  if (table == nullptr) {
    return fail(located(cat("invalid type for vocabulary mapping ", number,
                            ": expected a table, found ", toml_kind(node)),
                        node));
  }
  // Errors name the rule by its one-based position, so the first table in the array is "vocabulary
  // mapping 1".
  const TomlFields fields(*table, cat(" in vocabulary mapping ", number));
  return VocabularyMapping{
      .source_type = DREV_TRY(required_vocabulary_type(fields, "source_type")),
      .target_type = DREV_TRY(required_vocabulary_type(fields, "target_type")),
      .pattern = DREV_TRY(fields.required_string("pattern")),
      .role = DREV_TRY(fields.optional_string("role")),
      .impact = DREV_TRY(fields.optional_string("impact", "objective")),
      .mode = DREV_TRY(fields.optional_string("mode", "action")),
      .subject = DREV_TRY(fields.optional_string("subject")),
      .title = DREV_TRY(fields.optional_string("title")),
      .trackers = DREV_TRY(optional_string_list(fields, "trackers")),
  };
}

Result<std::vector<VocabularyMapping>> rules_from(const TomlFields& fields) {
  std::vector<VocabularyMapping> rules;
  const toml::array* array = DREV_TRY(fields.optional_array("vocabulary_mapping"));
  // A missing array means the remote has no rules.
  if (array == nullptr) return rules;
  rules.reserve(array->size());
  for (size_t i = 0; i < array->size(); ++i) {
    rules.push_back(DREV_TRY(rule_from_node(*array->get(i), i + 1)));
  }
  return rules;
}

Result<RemoteVocabulary> vocabulary_from(const TomlFields& fields) {
  const toml::table* table = DREV_TRY(fields.optional_table("vocabulary"));
  // A missing vocabulary table gives every list empty.
  if (table == nullptr) return RemoteVocabulary{};
  // The " in vocabulary" suffix makes errors for the nested lists say where they are.
  const TomlFields vocabulary(*table, " in vocabulary");
  return RemoteVocabulary{
      .roles = DREV_TRY(vocabulary.string_list("roles")),
      .impacts = DREV_TRY(vocabulary.string_list("impacts", "objectives")),
      .modes = DREV_TRY(vocabulary.string_list("modes", "actions")),
      .subjects = DREV_TRY(vocabulary.string_list("subjects")),
  };
}

Result<toml::table> connection_from(const TomlFields& fields) {
  const toml::table* table = DREV_TRY(fields.optional_table("connection"));
  // The table is copied into the remote, so it outlives the parsed document. A missing table gives
  // an empty one.
  return table == nullptr ? toml::table{} : *table;
}

}  // namespace

Result<Remote> Remote::from_toml(std::string_view text) {
  // The whole text is parsed before any field is read, so a TOML syntax error is reported before
  // any missing or wrong field.
  const toml::table document = DREV_TRY(parse_toml_document(text));
  const TomlFields fields(document);
  return Remote{
      .id = DREV_TRY(fields.required_string("id")),
      .plugin = DREV_TRY(fields.required_string("plugin")),
      .connection = DREV_TRY(connection_from(fields)),
      .vocabulary = DREV_TRY(vocabulary_from(fields)),
      .vocabulary_mapping = DREV_TRY(rules_from(fields)),
  };
}

}  // namespace drev
