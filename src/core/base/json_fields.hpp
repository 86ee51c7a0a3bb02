#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

#include "core/base/json.hpp"

// Reading the members of JSON records, with the reader's messages.
namespace drev {

using JsonMembers = std::map<std::string_view, const Json*>;

// The members of `object` named in `keys`; other keys are skipped. A key
// given twice fails with duplicate_field. `what` names the object's kind in
// the message of a value that is no object.
Result<JsonMembers> known_members(const Json& object, std::string_view what,
                                  std::initializer_list<std::string_view> keys);

// The member `key`, failing with missing_field when it is absent.
Result<const Json*> required_member(const JsonMembers& members, std::string_view key);

Result<std::string> text_field(std::string_view field, const Json& value);

// An object of string values; a repeated key fails.
Result<std::map<std::string, std::string>> text_map_field(std::string_view field,
                                                          const Json& value);

}  // namespace drev
