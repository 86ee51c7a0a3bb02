#include "core/models/plan.hpp"

#include <re2/re2.h>

#include "core/base/slug.hpp"
#include "core/base/text.hpp"
#include "core/base/time_parse.hpp"
#include "core/storage/file_name_part.hpp"

namespace drev {

namespace {

const RE2& plan_file_name_pattern() {
  static const RE2 pattern(std::string(PLAN_FILENAME_REGEX), [] {
    RE2::Options options;
    options.set_log_errors(false);
    return options;
  }());
  return pattern;
}

}  // namespace

Result<Date> parse_plan_date(std::string_view text, std::string_view pattern) {
  const Date date = DREV_TRY(parse_date(text, pattern));
  if (date.year() < date::year{1} || date.year() > date::year{9999}) {
    return fail("input is out of range");
  }
  return date;
}

std::string Plan::id() const { return slugify(source); }

Result<std::string> Plan::file_name() const {
  DREV_CHECK(check_file_name_part("plan source", source));
  return cat(source, ".", zero_padded(static_cast<int>(valid_from.year()), 4),
             zero_padded(static_cast<unsigned>(valid_from.month()), 2),
             zero_padded(static_cast<unsigned>(valid_from.day()), 2), ".toml");
}

std::optional<PlanFileName> parse_plan_file_name(std::string_view name) {
  std::string source;
  std::string digits;
  if (!RE2::FullMatch(name, plan_file_name_pattern(), &source, &digits)) return std::nullopt;
  auto date = parse_plan_date(digits, "%Y%m%d");
  if (!date) return std::nullopt;
  return PlanFileName{std::move(source), *date};
}

}  // namespace drev
