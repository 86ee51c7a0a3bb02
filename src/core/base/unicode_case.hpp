#pragma once

#include <string>
#include <string_view>

namespace drev {

// Full Unicode case mapping of UTF-8 text under the root locale, so the result
// is the same for every user whatever their own locale: one character may
// become several ("ß" upper-cases to "SS") and a final sigma lower-cases to
// "ς". Ill-formed UTF-8 sequences become U+FFFD.
std::string unicode_lower(std::string_view text);
std::string unicode_upper(std::string_view text);

}  // namespace drev
