#pragma once

#include <string>
#include <string_view>

namespace drev {

bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text, each ill-formed sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// The code points of `bytes`; each byte of an ill-formed sequence becomes its
// own value above U+10FFFF, so it equals no character but still counts as one.
std::u32string code_points_of(std::string_view bytes);

}  // namespace drev
