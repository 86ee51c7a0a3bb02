#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <span>
#include <system_error>
#include <unordered_set>

#include "core/base/text.hpp"
#include "core/base/utf8.hpp"
#include "core/storage/glob.hpp"

namespace drev {

namespace fs = std::filesystem;

namespace {

using Kind = GlobComponent::Kind;

bool token_matches(const GlobToken& token, char32_t c) {
  switch (token.kind) {
    case GlobToken::Kind::character:
      return token.character == c;
    case GlobToken::Kind::any_character:
      return true;
    case GlobToken::Kind::set: {
      const bool member = std::any_of(token.ranges.begin(), token.ranges.end(), [c](auto range) {
        return range.first <= c && c <= range.second;
      });
      return member != token.negated;
    }
    case GlobToken::Kind::any_run:
      break;
  }
  return false;
}

// A path under construction, kept as the text the caller wrote so that
// results read like the pattern ("logs/a.toml", not "./logs/a.toml").
std::string joined(const std::string& base, const std::string& name) {
  if (base.empty()) return name;
  if (base.back() == '/') return base + name;
  return base + '/' + name;
}

fs::path on_disk(const std::string& text) {
  return text.empty() ? fs::path(".") : fs::path(text);
}

// The names in directory `dir`, sorted; none when `dir` is not a directory.
// Read with readdir: ledgers list hundreds of plan files on every start.
Result<std::vector<std::string>> sorted_names(const std::string& dir) {
  const fs::path path = on_disk(dir);
  std::unique_ptr<DIR, int (*)(DIR*)> stream(::opendir(path.c_str()), ::closedir);
  if (!stream) {
    const int reason = errno;
    std::error_code error;
    if (!fs::is_directory(path, error)) return std::vector<std::string>{};
    return fail(cat("Cannot read directory ", lossy_utf8(path.native()), ": ",
                    std::system_category().message(reason)));
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(stream.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
    errno = 0;
  }
  if (errno != 0) {
    return fail(cat("Cannot read directory ", lossy_utf8(path.native()), ": ",
                    std::system_category().message(errno)));
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool is_real_directory(const std::string& path) {
  std::error_code error;
  return fs::is_directory(fs::symlink_status(on_disk(path), error));
}

// `dir` itself and everything below it in pre-order; `directories_only`
// keeps only directories. Links to directories are not entered, so cycles
// cannot occur.
Result<void> collect_below(const std::string& dir, bool directories_only,
                           std::vector<std::string>& out) {
  const std::vector<std::string> names = DREV_TRY(sorted_names(dir));
  for (const std::string& name : names) {
    const std::string path = joined(dir, name);
    const bool directory = is_real_directory(path);
    if (directory || !directories_only) out.push_back(path);
    if (directory) DREV_CHECK(collect_below(path, directories_only, out));
  }
  return {};
}

Result<void> step(const GlobComponent& component, bool last, const std::string& base,
                  std::vector<std::string>& out) {
  switch (component.kind) {
    case Kind::literal:
      out.push_back(joined(base, component.text));
      return {};
    case Kind::wildcard:
      for (const std::string& name : DREV_TRY(sorted_names(base))) {
        if (glob_component_matches(component, name)) out.push_back(joined(base, name));
      }
      return {};
    case Kind::any_directories:
      // As the last component "**" stands for everything below `base`;
      // before another component, for `base` and the directories below it,
      // in each of which that component is tried.
      if (last) return collect_below(base, /*directories_only=*/false, out);
      out.push_back(base);
      return collect_below(base, /*directories_only=*/true, out);
  }
  return {};
}

// Keeps the first of equal paths. Several '**' can reach one path along
// different readings, and repeats would multiply with every later step.
std::vector<std::string> without_repeats(std::vector<std::string> paths) {
  std::unordered_set<std::string> seen;
  std::erase_if(paths, [&seen](const std::string& path) { return !seen.insert(path).second; });
  return paths;
}

bool path_exists(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(on_disk(path), error));
}

}  // namespace

namespace {

// Classic wildcard matching over the characters of a name: on a mismatch,
// let the latest `*` take one more character and retry from there.
template <class Characters>
bool tokens_match(const std::vector<GlobToken>& tokens, const Characters& points) {
  size_t t = 0;
  size_t n = 0;
  size_t star = tokens.size();
  size_t star_resume = 0;
  while (n < points.size()) {
    if (t < tokens.size() && tokens[t].kind == GlobToken::Kind::any_run) {
      star = t++;
      star_resume = n;
    } else if (t < tokens.size() &&
               token_matches(tokens[t], static_cast<char32_t>(points[n]))) {
      ++t;
      ++n;
    } else if (star != tokens.size()) {
      t = star + 1;
      n = ++star_resume;
    } else {
      return false;
    }
  }
  while (t < tokens.size() && tokens[t].kind == GlobToken::Kind::any_run) ++t;
  return t == tokens.size();
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

bool glob_component_matches(const GlobComponent& component, std::string_view name) {
  // An ASCII name is its own code points; only others need decoding.
  if (is_ascii(name)) {
    const std::span<const unsigned char> bytes(
        reinterpret_cast<const unsigned char*>(name.data()), name.size());
    return tokens_match(component.tokens, bytes);
  }
  return tokens_match(component.tokens, code_points_of(name));
}

Result<std::vector<fs::path>> GlobPattern::expand() const {
  if (components_.empty() && !absolute_) return std::vector<fs::path>{};
  std::vector<std::string> current{absolute_ ? "/" : ""};
  for (size_t i = 0; i < components_.size(); ++i) {
    const bool last = i + 1 == components_.size();
    std::vector<std::string> next;
    for (const std::string& base : current) DREV_CHECK(step(components_[i], last, base, next));
    current = without_repeats(std::move(next));
  }
  // Paths read from a directory exist; only a literal last name may not.
  const bool listed = !components_.empty() && components_.back().kind != Kind::literal;
  std::vector<fs::path> matches;
  matches.reserve(current.size());
  for (std::string& path : current) {
    if (listed || path_exists(path)) matches.emplace_back(std::move(path));
  }
  return matches;
}

}  // namespace drev
