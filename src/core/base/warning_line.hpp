#pragma once

#include <string_view>

namespace drev {

// Writes `line` and a line break to standard error, every byte of it: the
// warnings that operations report beside their result.
void write_warning_line(std::string_view line);

}  // namespace drev
