/*
 * Writes one warning line to standard error and flushes it immediately.
 */
#include "core/base/warning_line.hpp"

#include <cstdio>

namespace drev {

void write_warning_line(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace drev
