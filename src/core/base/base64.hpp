#pragma once

#include <string>
#include <string_view>

#include "core/base/error.hpp"

namespace drev {

// Standard base64 (RFC 4648 alphabet, "=" padding).
std::string base64_encode(std::string_view bytes);

// Strict: padding must be canonical and unused trailing bits zero, so one key
// has exactly one text.
Result<std::string> base64_decode(std::string_view text);

}  // namespace drev
