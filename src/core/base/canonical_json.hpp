#pragma once

#include <string>

#include "core/base/json.hpp"

namespace drev {

// The canonical bytes of a JSON value, the form that is stored and compared:
// no whitespace, the members of every object sorted by the bytes of the key
// as written (quotes and escapes included, stable), strings with only '"'
// and '\' escaped and every other byte raw, numbers in plain decimal.
std::string canonical_json(const Json& value);

}  // namespace drev
