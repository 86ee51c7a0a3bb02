/*
 * TempDir makes a fresh, uniquely named directory under the system temp path and removes it with
 * its contents on destruction, ignoring errors; read_text and write_text move whole files as raw
 * bytes.
 */
#include "temp_dir.hpp"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace drev::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "drev-test-XXXXXX").string();
  // mkdtemp rewrites the trailing X characters in place, so the pattern must be a writable buffer.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace drev::test
