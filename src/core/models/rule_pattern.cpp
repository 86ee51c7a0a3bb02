#include "core/models/rule_pattern.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <vector>

#include "core/base/text.hpp"

namespace drev {

namespace {

// RE2 refuses a pattern whose compiled program would outgrow this budget
// ("pattern too large"), so a published pattern such as a long chain of
// bounded repeats fails with a message instead of taking the process's
// memory. The budget also caps the matcher's caches; past that RE2 falls back
// to a slower matcher that is still linear. 8 MiB is far more than any
// pattern over tracker names and vocabulary needs.
constexpr int64_t kMaxPatternMemory = int64_t{8} << 20;

// Reporting groups makes RE2 leave its fast matcher, and the cost then grows
// with the number of groups: thousands of them would stall every match for
// seconds. Rules over tracker names need a handful.
constexpr int kMaxCaptureGroups = 100;

// Whether the pattern uses \C, which matches one byte even inside a
// character and so yields text that is no UTF-8.
bool matches_single_bytes(std::string_view pattern) {
  for (size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] != '\\') continue;
    if (pattern[i + 1] == 'C') return true;
    ++i;  // the escaped character is not itself an escape
  }
  return false;
}

RE2::Options rule_options() {
  RE2::Options options;
  options.set_log_errors(false);
  options.set_max_mem(kMaxPatternMemory);
  return options;
}

// How many submatches a search must report so that every named group is seen.
int submatches_for_names(const RE2& regex) {
  int count = 0;
  for (const auto& [name, index] : regex.NamedCapturingGroups()) count = std::max(count, index + 1);
  return count;
}

}  // namespace

RulePattern::RulePattern(std::unique_ptr<const RE2> regex) : regex_(std::move(regex)) {}
RulePattern::RulePattern(RulePattern&&) noexcept = default;
RulePattern& RulePattern::operator=(RulePattern&&) noexcept = default;
RulePattern::~RulePattern() = default;

Result<RulePattern> RulePattern::compile(std::string_view pattern) {
  auto regex = std::make_unique<const RE2>(re2::StringPiece(pattern.data(), pattern.size()),
                                           rule_options());
  auto invalid = [&](std::string_view reason) {
    return fail(cat("Invalid regex pattern '", pattern, "': ", reason));
  };
  if (!regex->ok()) return invalid(regex->error());
  if (regex->NumberOfCapturingGroups() > kMaxCaptureGroups) {
    return invalid(cat("more than ", kMaxCaptureGroups, " capture groups"));
  }
  if (matches_single_bytes(pattern)) return invalid("\\C (any single byte) is not supported");
  return RulePattern(std::move(regex));
}

std::optional<MatchCaptures> RulePattern::search(std::string_view text) const {
  // RE2 marks a group that took no part by a null pointer, so an empty text
  // must still point somewhere for an empty group to count as found.
  if (text.data() == nullptr) text = std::string_view("", 0);
  const re2::StringPiece whole(text.data(), text.size());
  // Whether it matches at all is answered by the fast matcher; groups are
  // then read from the matched part only.
  if (!regex_->Match(whole, 0, text.size(), RE2::UNANCHORED, nullptr, 0)) return std::nullopt;
  std::vector<re2::StringPiece> groups(static_cast<size_t>(submatches_for_names(*regex_)));
  if (!regex_->Match(whole, 0, text.size(), RE2::UNANCHORED, groups.data(),
                     static_cast<int>(groups.size()))) {
    return std::nullopt;
  }
  MatchCaptures captures;
  for (const auto& [name, index] : regex_->NamedCapturingGroups()) {
    const re2::StringPiece& group = groups[static_cast<size_t>(index)];
    if (group.data() != nullptr) captures.emplace(name, std::string(group.data(), group.size()));
  }
  return captures;
}

}  // namespace drev
