/*
 * Turns glob text into a GlobPattern. parse splits the text on '/' and makes each non-empty piece
 * a literal, a wildcard of tokens or a standalone "**", and parse_below puts a directory's
 * components in front as literals. Wildcard pieces are tokenized over decoded code points, and
 * character sets are read by parse_set. A tokenizing error is passed on with the text of the
 * component that caused it.
 */
#include "core/base/text.hpp"
#include "core/base/utf8.hpp"
#include "core/storage/glob.hpp"

namespace drev {

namespace {

using Kind = GlobComponent::Kind;

// Any of these three characters makes a component a wildcard; a component without them stays
// literal text and is never tokenized.
bool has_wildcard(std::string_view component) {
  return component.find_first_of("*?[") != std::string_view::npos;
}

// Reads the set that starts at points[open] ('['); returns the index after its ']'.
Result<size_t> parse_set(const std::u32string& points, size_t open, GlobToken& set) {
  // Skips the '['; a '!' directly after it negates the set and is not a member.
  size_t i = open + 1;
  if (i < points.size() && points[i] == U'!') {
    set.negated = true;
    ++i;
  }
  // The first member's position, after any '!'. So "[]a]" and "[!]a]" both hold ']' as a member.
  const size_t first = i;
  // A ']' right at the start is a member, not the end of the set.
  while (i < points.size() && (points[i] != U']' || i == first)) {
    char32_t low = points[i];
    char32_t high = low;
    // A '-' makes a range only when a character other than ']' follows it, so "[a-]" holds 'a' and
    // '-'. For "[a-c]", low is 'a', high is 'c', and i moves past the 'c'.
    if (i + 2 < points.size() && points[i + 1] == U'-' && points[i + 2] != U']') {
      high = points[i + 2];
      // A reversed range such as "[z-a]" is rejected instead of matching nothing.
      if (high < low) return fail("invalid character range");
      i += 2;
    }
    set.ranges.emplace_back(low, high);
    ++i;
  }
  // Reaching the end without a closing ']', e.g. "a[bc", is an error.
  if (i >= points.size()) return fail("unclosed character set");
  return i + 1;
}

Result<std::vector<GlobToken>> parse_tokens(std::string_view component) {
  const std::u32string points = code_points_of(component);
  std::vector<GlobToken> tokens;
  for (size_t i = 0; i < points.size();) {
    const char32_t c = points[i];
    if (c == U'*') {
      // Here "**" is part of a longer component such as "a**"; only a component that is exactly
      // "**" is accepted, in parse_component.
      if (i + 1 < points.size() && points[i + 1] == U'*') {
        return fail("'**' must stand alone as a path component");
      }
      tokens.push_back({GlobToken::Kind::any_run});
      ++i;
    } else if (c == U'?') {
      tokens.push_back({GlobToken::Kind::any_character});
      ++i;
    } else if (c == U'[') {
      GlobToken set{GlobToken::Kind::set};
      // parse_set returns the index after the ']', so the loop goes on from there.
      i = DREV_TRY(parse_set(points, i, set));
      tokens.push_back(std::move(set));
    } else {
      tokens.push_back({GlobToken::Kind::character, c});
      ++i;
    }
  }
  return tokens;
}

Result<GlobComponent> parse_component(std::string_view text) {
  // An exact "**" is checked before the wildcard test, which would otherwise tokenize it and fail.
  if (text == "**") return GlobComponent{Kind::any_directories, std::string(text), {}};
  if (!has_wildcard(text)) return GlobComponent{Kind::literal, std::string(text), {}};
  auto tokens = parse_tokens(text);
  // The message names the component, e.g. "unclosed character set in 'a[b'".
  if (!tokens) return fail(cat(tokens.error().message(), " in '", text, "'"));
  return GlobComponent{Kind::wildcard, std::string(text), std::move(*tokens)};
}

}  // namespace

Result<GlobPattern> GlobPattern::parse_below(const std::filesystem::path& dir,
                                             std::string_view pattern) {
  GlobPattern below = DREV_TRY(parse(pattern));
  std::vector<GlobComponent> components;
  // relative_path drops the root, so "/var/log" gives the literals "var" and "log"; absoluteness
  // is carried separately. Names holding '*' or '[' stay literal.
  for (const std::filesystem::path& part : dir.relative_path()) {
    if (part.empty()) continue;
    components.push_back({.kind = Kind::literal, .text = part.native(), .tokens = {}});
  }
  std::move(below.components_.begin(), below.components_.end(), std::back_inserter(components));
  // A non-empty relative dir makes the result relative even when the pattern starts with '/': "/x"
  // below "logs" becomes "logs/x". Only an empty dir keeps the pattern's own absoluteness.
  return GlobPattern(dir.is_absolute() || (dir.empty() && below.absolute_),
                     std::move(components));
}

Result<GlobPattern> GlobPattern::parse(std::string_view text) {
  // Empty pieces are skipped, so "//a//b/" gives only "a" and "b", and absoluteness comes from the
  // leading '/' alone.
  const bool absolute = text.starts_with('/');
  std::vector<GlobComponent> components;
  size_t start = 0;
  // The bound is '<=' so that the piece after the last '/' is read; start then becomes text.size()
  // + 1 and the loop ends. Empty text yields no components.
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    GlobComponent component = DREV_TRY(parse_component(part));
    // "**/**" means no more than "**".
    const bool repeats_any_directories = component.kind == Kind::any_directories &&
                                         !components.empty() &&
                                         components.back().kind == Kind::any_directories;
    if (!repeats_any_directories) components.push_back(std::move(component));
  }
  return GlobPattern(absolute, std::move(components));
}

}  // namespace drev
