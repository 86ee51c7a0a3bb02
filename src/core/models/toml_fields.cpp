/*
 * Typed readers for the keys of one TOML table. Their errors carry the field name, the caller's
 * place suffix and, where a node exists, its line and column via located. Each accessor looks the
 * key up in the wrapped table, then returns an absent value, converts the node, or builds a
 * missing or wrong_type error; find also reconciles a key with its alias. TomlFields holds only a
 * reference to the table, so the table must outlive it.
 */
#include "core/models/toml_fields.hpp"

#include "core/base/text.hpp"
#include "core/models/toml_document.hpp"

namespace drev {

// The words used after "found" in type errors; any node type not listed reads as "nothing".
std::string_view toml_kind(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a float";
    case toml::node_type::boolean: return "a boolean";
    case toml::node_type::date: return "a date";
    case toml::node_type::time: return "a time";
    case toml::node_type::date_time: return "a date-time";
    case toml::node_type::array: return "an array";
    case toml::node_type::table: return "a table";
    default: return "nothing";
  }
}

// No line or column is added, since there is no node to point at; place_ follows the backquoted
// key.
Error TomlFields::missing(std::string_view key) const {
  return Error(cat("missing field `", key, "`", place_));
}

Error TomlFields::wrong_type(std::string_view key, std::string_view expected,
                             const toml::node& found) const {
  // Example: key "date", expected "a string", an integer node and place " in hint 2" give "invalid
  // type for field `date` in hint 2: expected a string, found an integer" followed by that node's
  // line and column.
  return Error(located(cat("invalid type for field `", key, "`", place_, ": expected ", expected,
                           ", found ", toml_kind(found)),
                       found));
}

Result<const toml::node*> TomlFields::find(std::string_view key, std::string_view alias) const {
  const toml::node* canonical = table_.get(key);
  const toml::node* other = alias.empty() ? nullptr : table_.get(alias);
  // When both names are present, the message uses the canonical key but points at the alias node.
  if (canonical != nullptr && other != nullptr) {
    return fail(located(cat("duplicate field `", key, "`", place_), *other));
  }
  // Null only when neither name is present, which callers treat as missing.
  return canonical != nullptr ? canonical : other;
}

Result<const toml::node*> TomlFields::require(std::string_view key) const {
  const toml::node* node = table_.get(key);
  if (node == nullptr) return fail(missing(key));
  return node;
}

Result<std::string> TomlFields::required_string(std::string_view key) const {
  const toml::node* node = DREV_TRY(require(key));
  const auto* text = node->as_string();
  // The node is present but not a string, so the error names the type actually found.
  if (text == nullptr) return fail(wrong_type(key, "a string", *node));
  return text->get();
}

Result<std::optional<std::string>> TomlFields::optional_string(std::string_view key,
                                                               std::string_view alias) const {
  const toml::node* node = DREV_TRY(find(key, alias));
  if (node == nullptr) return std::optional<std::string>{};
  const auto* text = node->as_string();
  if (text == nullptr) return fail(wrong_type(key, "a string", *node));
  return std::optional<std::string>{text->get()};
}

Result<std::vector<std::string>> TomlFields::string_list(std::string_view key,
                                                         std::string_view alias) const {
  const toml::node* node = DREV_TRY(find(key, alias));
  std::vector<std::string> texts;
  // A missing key gives an empty vector, which callers cannot tell apart from an empty array.
  if (node == nullptr) return texts;
  const auto* array = node->as_array();
  if (array == nullptr) return fail(wrong_type(key, "an array of strings", *node));
  texts.reserve(array->size());
  for (const toml::node& element : *array) {
    const auto* text = element.as_string();
    // The first non-string element fails the whole list, located at that element rather than at
    // the array.
    if (text == nullptr) return fail(wrong_type(key, "an array of strings", element));
    texts.push_back(text->get());
  }
  return texts;
}

Result<Date> TomlFields::date_of(std::string_view key, const toml::node& node,
                                 DateParser parse) const {
  const auto* text = node.as_string();
  if (text == nullptr) return fail(wrong_type(key, "a date in a quoted string", node));
  auto date = parse(text->get());
  // A parser failure keeps the parser's own message and adds field, place and the node's position.
  if (!date) {
    return fail(located(cat("invalid date for field `", key, "`", place_, ": ",
                            date.error().message()),
                        node));
  }
  return *date;
}

Result<Date> TomlFields::required_date(std::string_view key, DateParser parse) const {
  return date_of(key, *DREV_TRY(require(key)), parse);
}

Result<std::optional<Date>> TomlFields::optional_date(std::string_view key,
                                                      DateParser parse) const {
  // Unlike optional_string, this looks up no alias.
  const toml::node* node = table_.get(key);
  if (node == nullptr) return std::optional<Date>{};
  return std::optional<Date>{DREV_TRY(date_of(key, *node, parse))};
}

Result<const toml::table*> TomlFields::optional_table(std::string_view key) const {
  const toml::node* node = table_.get(key);
  // A missing key is a null pointer, not an error; only a node of another kind fails.
  if (node == nullptr) return nullptr;
  const auto* table = node->as_table();
  if (table == nullptr) return fail(wrong_type(key, "a table", *node));
  return table;
}

Result<const toml::array*> TomlFields::optional_array(std::string_view key) const {
  const toml::node* node = table_.get(key);
  if (node == nullptr) return nullptr;
  const auto* array = node->as_array();
  if (array == nullptr) return fail(wrong_type(key, "an array", *node));
  return array;
}

}  // namespace drev
