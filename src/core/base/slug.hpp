#pragma once

#include <string>
#include <string_view>

namespace drev {

// The id rule: ASCII letters and digits kept (letters in lower case), every
// run of other characters one "-", no leading or trailing "-". Non-ASCII
// characters are first transliterated to ASCII ("é" gives "e", "ß" gives
// "ss"); one that has no transliteration counts as one "-".
std::string slugify(std::string_view text);

}  // namespace drev
