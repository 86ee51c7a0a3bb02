#include "core/models/plan.hpp"

#include <algorithm>

#include "core/base/slug.hpp"
#include "core/base/text.hpp"
#include "core/base/time_parse.hpp"
#include "core/storage/file_name_part.hpp"

namespace drev {

Result<Date> parse_plan_date(std::string_view text, std::string_view pattern) {
  return parse_calendar_date(text, pattern);
}

std::string Plan::id() const { return slugify(source); }

Result<std::string> Plan::file_name() const {
  DREV_CHECK(check_file_name_part("plan source", source));
  return cat(source, ".", zero_padded(static_cast<int>(valid_from.year()), 4),
             zero_padded(static_cast<unsigned>(valid_from.month()), 2),
             zero_padded(static_cast<unsigned>(valid_from.day()), 2), ".toml");
}

std::optional<PlanFileName> parse_plan_file_name(std::string_view name) {
  // PLAN_FILENAME_REGEX by hand, as every plan file name of a ledger is
  // matched on each session start: the fixed tail ".<8 digits>.toml" leaves
  // one way to split, and the source is any text without a line break.
  constexpr std::string_view kTail = ".toml";
  constexpr std::size_t kDigits = 8;
  if (name.size() < 1 + 1 + kDigits + kTail.size() || !name.ends_with(kTail)) {
    return std::nullopt;
  }
  const std::string_view digits = name.substr(name.size() - kTail.size() - kDigits, kDigits);
  const std::string_view source = name.substr(0, name.size() - kTail.size() - kDigits - 1);
  const bool digits_only = std::all_of(digits.begin(), digits.end(),
                                       [](char c) { return c >= '0' && c <= '9'; });
  if (!digits_only || name[source.size()] != '.' ||
      source.find('\n') != std::string_view::npos) {
    return std::nullopt;
  }
  auto date = parse_plan_date(digits, "%Y%m%d");
  if (!date) return std::nullopt;
  return PlanFileName{std::string(source), *date};
}

}  // namespace drev
