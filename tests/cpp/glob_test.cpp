/*
 * Tests GlobPattern, which parses a path pattern and expands it against the file system into a
 * list of paths. Each case builds files under a TempDir, parses the pattern joined to that root
 * and compares the matches as names relative to the root. Wildcards within one directory, '**'
 * across directories, removal of duplicate matches and parse errors are covered separately.
 */
#include "core/storage/glob.hpp"

#include <doctest/doctest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "temp_dir.hpp"

namespace drev {

namespace fs = std::filesystem;

namespace {

// The names (relative to `root`) that `pattern`, taken below `root`, matches.
std::vector<std::string> expand_below(const test::TempDir& root, const std::string& pattern) {
  auto glob = GlobPattern::parse((root.path() / pattern).string());
  REQUIRE_MESSAGE(glob, pattern);
  // expand reads the file system and can fail, so its Result is checked apart from the parse.
  auto paths = glob->expand();
  REQUIRE(paths);
  std::vector<std::string> names;
  for (const fs::path& path : *paths)
    names.push_back(path.lexically_relative(root.path()).string());
  return names;
}

void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  test::write_text(path, "");
}

}  // namespace

TEST_CASE("wildcards match names within one directory, sorted by name") {
  test::TempDir root;
  for (const char* name :
       {"b.toml", "a.toml", ".hidden.toml", "c.txt", "A.TOML", "x]", "é.toml", "d-1", "d_2"}) {
    touch(root / name);
  }
  struct Case {
    const char* pattern;
    std::vector<std::string> expected;
  };
  // Matching is case-sensitive and a leading dot is not special, so '*.toml' includes
  // .hidden.toml; a ']' or '-' first in a set is literal; '?' matches é as one character; names
  // sort by byte value, so A.TOML comes before c.txt.
  const Case cases[] = {
      {"*.toml", {".hidden.toml", "a.toml", "b.toml", "é.toml"}},
      {"?.toml", {"a.toml", "b.toml", "é.toml"}},
      {"[ab].toml", {"a.toml", "b.toml"}},
      {"[!ab].*", {"A.TOML", "c.txt", "é.toml"}},
      {"[a-c].t*", {"a.toml", "b.toml", "c.txt"}},
      {"[]x]]", {"x]"}},
      {"d[-_]?", {"d-1", "d_2"}},
      {"*.TOML", {"A.TOML"}},
      {"c.txt", {"c.txt"}},
      {"missing.txt", {}},
      {"*z*", {}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.pattern);
    CHECK(expand_below(root, c.pattern) == c.expected);
  }
}

TEST_CASE("'**' reaches any depth; links to directories are not followed into") {
  test::TempDir root;
  touch(root / "top.toml");
  touch(root / "b/deep/x.toml");
  touch(root / "a/y.toml");
  touch(root / "a/y.txt");
  // a/loop points back at the root; following it would reach the same files again without end.
  fs::create_directory_symlink(root.path(), root / "a/loop");

  // Shallower matches come first here, so the order is not a single lexical sort of whole paths.
  CHECK(expand_below(root, "**/*.toml") ==
        std::vector<std::string>{"top.toml", "a/y.toml", "b/deep/x.toml"});
  // b itself is not listed, only what lies below it.
  CHECK(expand_below(root, "b/**") == std::vector<std::string>{"b/deep", "b/deep/x.toml"});
  CHECK(expand_below(root, "*/y.*") == std::vector<std::string>{"a/y.toml", "a/y.txt"});
  CHECK(expand_below(root, "**/**/x.toml") == std::vector<std::string>{"b/deep/x.toml"});
}

TEST_CASE("a path that several '**' readings match is listed once") {
  test::TempDir root;
  touch(root / "a/b/x.toml");
  // Each path appears once even though the two '**' can split a/b in several ways.
  CHECK(expand_below(root, "**/*/**") == std::vector<std::string>{"a/b", "a/b/x.toml"});
  CHECK(expand_below(root, "**/*/**/*.toml") == std::vector<std::string>{"a/b/x.toml"});
}

TEST_CASE("malformed patterns are refused with the reason") {
  struct Case {
    const char* pattern;
    const char* message;
  };
  // Each message quotes only the offending component, not the whole pattern.
  const Case cases[] = {
      {"logs/[ab", "unclosed character set in '[ab'"},
      {"logs/a**", "'**' must stand alone as a path component in 'a**'"},
      {"[z-a]", "invalid character range in '[z-a]'"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.pattern);
    auto glob = GlobPattern::parse(c.pattern);
    REQUIRE_FALSE(glob);
    CHECK(glob.error().message() == c.message);
  }
}

}  // namespace drev
