#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/error.hpp"

namespace drev {

// One character position of a wildcard component.
struct GlobToken {
  enum class Kind { character, any_character, any_run, set };
  Kind kind;
  char32_t character = 0;
  bool negated = false;
  std::vector<std::pair<char32_t, char32_t>> ranges{};  // inclusive
};

// One path component of a glob.
struct GlobComponent {
  enum class Kind { literal, wildcard, any_directories };
  Kind kind;
  std::string text;               // the component as written
  std::vector<GlobToken> tokens;  // for wildcard components
};

// A parsed glob: `?` is one character, `*` any run within a component,
// `[...]` / `[!...]` a character set with ranges, and `**` standing alone any
// number of directories. Matching is case-sensitive and a leading dot needs
// no literal dot.
class GlobPattern {
 public:
  // Fails with a message naming the fault for a malformed pattern.
  static Result<GlobPattern> parse(std::string_view text);
  // `pattern` below the directory `dir`, whose name is taken literally,
  // whatever characters it holds.
  static Result<GlobPattern> parse_below(const std::filesystem::path& dir,
                                         std::string_view pattern);

  // Every existing path that matches, the entries of each directory in
  // ascending order of their names. Fails when a directory cannot be read.
  Result<std::vector<std::filesystem::path>> expand() const;

 private:
  GlobPattern(bool absolute, std::vector<GlobComponent> components)
      : absolute_(absolute), components_(std::move(components)) {}

  bool absolute_;
  std::vector<GlobComponent> components_;
};

// Whether the file name `name` matches the wildcard component `component`.
bool glob_component_matches(const GlobComponent& component, std::string_view name);

}  // namespace drev
