#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.hpp"
#include "core/base/time.hpp"

namespace drev {

// A pre-filled session template offered by a plan.
struct SessionHint {
  std::string title;
  std::optional<std::string> role{};
  std::optional<std::string> impact{};
  std::optional<std::string> mode{};
  std::optional<std::string> subject{};
  std::vector<std::string> trackers{};

  bool operator==(const SessionHint&) const = default;
};

// Tracker id (unqualified, as the source names it) to display name. The order
// carries no meaning; a sorted map keeps written files stable.
using PlanTrackers = std::map<std::string, std::string>;

// A dated bundle of vocabulary published by one source. Values inside a plan
// are unqualified; the rest of the system names them "<source>:<value>".
struct Plan {
  std::string source;
  Date valid_from{};
  std::optional<Date> valid_until{};
  std::vector<std::string> roles{};
  std::vector<std::string> modes{};
  std::vector<std::string> impacts{};
  std::vector<std::string> subjects{};
  PlanTrackers trackers{};
  std::vector<SessionHint> hints{};

  bool operator==(const Plan&) const = default;

  // The TOML reader's message, with its line and column, for an unreadable text.
  static Result<Plan> from_toml(std::string_view text);

  // Plan files spread arrays of two or more elements over several lines;
  // the compact layout keeps every array on one line.
  enum class Layout { File, Compact };
  Result<std::string> to_toml(Layout layout) const;

  // The source under the id rule (see slugify).
  std::string id() const;

  // "<source>.<YYYYMMDD>.toml"; refuses a source that is no safe file name.
  Result<std::string> file_name() const;
};

// A plan date: a calendar date in the years 1 to 9999, the years a plan
// file name can carry. `pattern` as for parse_date.
Result<Date> parse_plan_date(std::string_view text, std::string_view pattern = "%Y-%m-%d");

// What a plan file name says: "<source>.<YYYYMMDD>.toml".
struct PlanFileName {
  std::string source;
  Date valid_from{};
};

// The source and date of a plan file name; nothing for any other name,
// including one whose eight digits are not a real date.
std::optional<PlanFileName> parse_plan_file_name(std::string_view name);

// The pattern plan file names match.
inline constexpr std::string_view PLAN_FILENAME_REGEX =
    R"(^(?P<source>.+?)\.(?P<datestr>\d{8})\.toml$)";

}  // namespace drev
