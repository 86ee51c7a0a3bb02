#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.hpp"

namespace re2 {
class RE2;
}

namespace drev {

// The named groups that took part in one match, by name. A group that took no
// part is left out: a template that names it fails as for a name the pattern
// lacks. A group that matched empty text is present with "".
using MatchCaptures = std::map<std::string, std::string, std::less<>>;

// The regular expression of a mapping rule. Rules come in remote files that
// other people publish, so they run on RE2: a search takes time linear in the
// text whatever the pattern, and compiling is bounded in memory.
class RulePattern {
 public:
  // Named groups are written (?P<name>...). Fails with
  // "Invalid regex pattern '<pattern>': <RE2's reason>".
  static Result<RulePattern> compile(std::string_view pattern);

  RulePattern(RulePattern&&) noexcept;
  RulePattern& operator=(RulePattern&&) noexcept;
  ~RulePattern();

  // The leftmost-first match anywhere in `text` (a pattern anchors itself with
  // ^ and $ when it must); nothing when the pattern does not match.
  std::optional<MatchCaptures> search(std::string_view text) const;

 private:
  explicit RulePattern(std::unique_ptr<const re2::RE2> regex);

  std::unique_ptr<const re2::RE2> regex_;
};

}  // namespace drev
