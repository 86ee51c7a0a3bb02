#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "core/base/error.hpp"

namespace drev {

using Json = nlohmann::ordered_json;

// Parses JSON text keeping object members in their order and keeping keys
// that appear twice (readers decide whether a repeated key is an error).
Result<Json> parse_json(std::string_view text);

// A short name of a JSON value's kind for messages ("a string", "null", ...).
std::string_view json_kind(const Json& value);

}  // namespace drev
