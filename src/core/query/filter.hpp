#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.hpp"
#include "core/models/session.hpp"

namespace drev {

// The session fields a filter can look at.
enum class FilterField { title, role, impact, mode, subject, note };

enum class FilterOperator { equals, contains, not_equals };

// Fails with "Invalid field: <name>" (the name trimmed).
Result<FilterField> filter_field_from(std::string_view name);
std::string_view filter_field_name(FilterField field);
std::string_view filter_operator_text(FilterOperator op);

// The session's value of a filter field (absent when the session has none).
const OptionalText& field_of(const Session& session, FilterField field);

// One condition over a session field: "role=engineer", "title~plan", "note!=standup".
struct Filter {
  FilterField field;
  FilterOperator op;
  std::string value;
  std::string lowered_value;  // `value` lower-cased once, for "contains"

  // A filter of these parts, with its lower-cased value filled in.
  static Filter make(FilterField field, FilterOperator op, std::string value);

  // "!=" is looked for first, then "=", then "~"; fails with "Invalid filter
  // format: <text>" when there is no operator.
  static Result<Filter> parse(std::string_view text);

  // A session without a value for the field never matches, whatever the operator.
  bool matches(const Session& session) const;
};

}  // namespace drev
