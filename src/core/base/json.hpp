#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/base/error.hpp"

namespace drev {

using Json = nlohmann::ordered_json;

// Parses JSON text keeping object members in their order and keeping keys
// that appear twice (readers decide whether a repeated key is an error).
Result<Json> parse_json(std::string_view text);

// parse_json that also takes raw control characters (U+0000-U+001F) inside
// strings as themselves: the canonical writer emits them unescaped, and what
// the system writes must read back. Error positions count each such
// character as its six-byte escape.
Result<Json> parse_json_allowing_raw_controls(std::string_view text);

// The reader messages for a record key given twice or missing.
std::string duplicate_field(std::string_view field);
std::string missing_field(std::string_view field);
// "invalid type for field `<field>`: expected <expected>, found <kind of value>".
std::string invalid_field_type(std::string_view field, std::string_view expected,
                               const Json& value);

// A short name of a JSON value's kind for messages ("a string", "null", ...).
std::string_view json_kind(const Json& value);

}  // namespace drev
