/*
 * Pulls typed members out of parsed JSON records for readers. known_members picks the wanted keys
 * of an object into a map of pointers, required_member looks one up, and text_field and
 * text_map_field check value types; every failure uses the shared messages from json.hpp.
 */
#include "core/base/json_fields.hpp"

#include <algorithm>

namespace drev {

Result<JsonMembers> known_members(const Json& object, std::string_view what,
                                  std::initializer_list<std::string_view> keys) {
  if (!object.is_object()) {
    return fail("invalid type: expected " + std::string(what) + ", found " +
                std::string(json_kind(object)));
  }
  JsonMembers members;
  for (const auto& [key, value] : object.items()) {
    const auto known = std::ranges::find(keys, key);
    if (known == keys.end()) continue;
    // The map key is the view taken from `keys` and the value points into `object`, so both must
    // outlive the map; since parse_json keeps repeated keys, the second occurrence of a wanted key
    // fails here.
    if (!members.emplace(*known, &value).second) return fail(duplicate_field(*known));
  }
  return members;
}

Result<const Json*> required_member(const JsonMembers& members, std::string_view key) {
  const auto found = members.find(key);
  if (found == members.end()) return fail(missing_field(key));
  return found->second;
}

Result<std::string> text_field(std::string_view field, const Json& value) {
  if (!value.is_string()) return fail(invalid_field_type(field, "a string", value));
  return value.get<std::string>();
}

Result<std::map<std::string, std::string>> text_map_field(std::string_view field,
                                                          const Json& value) {
  if (!value.is_object()) return fail(invalid_field_type(field, "an object", value));
  std::map<std::string, std::string> map;
  for (const auto& [key, member] : value.items()) {
    // A map read from a signed document must have one meaning: no repeated key.
    if (map.contains(key)) return fail(duplicate_field(std::string(field) + "." + key));
    // Nested messages name the path, for example "labels.env" for key env of field labels.
    map.emplace(key, DREV_TRY(text_field(std::string(field) + "." + key, member)));
  }
  return map;
}

}  // namespace drev
