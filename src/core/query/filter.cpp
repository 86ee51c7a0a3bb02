/*
 * Parses filter text such as "role=engineer" into a field, an operator and a value, and tests
 * sessions against the result. Field names are matched without regard to case against a table that
 * also holds aliases, so several spellings lead to one field, and the name and operator functions
 * give the canonical text back. Filter::parse finds the operator, resolves the field on its left
 * and passes the trimmed right side to make. make stores a lower-cased copy of the value once, so
 * matches only has to lower-case the session's text for "contains"; equality and inequality
 * compare the raw value with its letter case.
 */
#include "core/query/filter.hpp"

#include <array>

#include "core/base/text.hpp"
#include "core/base/unicode_case.hpp"

namespace drev {

namespace {

struct FieldName {
  std::string_view name;
  FilterField field;
};

// Aliases: "alias" reads as title, "objective" as impact and "action" as mode. Lookup scans in
// order, so a duplicated spelling would always give its first entry.
constexpr std::array kFieldNames{
    FieldName{"title", FilterField::title},   FieldName{"alias", FilterField::title},
    FieldName{"role", FilterField::role},     FieldName{"impact", FilterField::impact},
    FieldName{"objective", FilterField::impact}, FieldName{"mode", FilterField::mode},
    FieldName{"action", FilterField::mode},   FieldName{"subject", FilterField::subject},
    FieldName{"note", FilterField::note},
};

}  // namespace

Result<FilterField> filter_field_from(std::string_view name) {
  // Trimming comes before lower-casing, so " Role " resolves to role. The error quotes the trimmed
  // text as typed, not the lowered form.
  const std::string_view trimmed = trim(name);
  const std::string lowered = unicode_lower(trimmed);
  for (const auto& entry : kFieldNames) {
    if (entry.name == lowered) return entry.field;
  }
  return fail(cat("Invalid field: ", trimmed));
}

std::string_view filter_field_name(FilterField field) {
  switch (field) {
    case FilterField::title: return "title";
    case FilterField::role: return "role";
    case FilterField::impact: return "impact";
    case FilterField::mode: return "mode";
    case FilterField::subject: return "subject";
    case FilterField::note: return "note";
  }
  // Reached only if `field` holds a value outside the enumerators.
  return "";
}

std::string_view filter_operator_text(FilterOperator op) {
  switch (op) {
    case FilterOperator::equals: return "=";
    case FilterOperator::contains: return "~";
    case FilterOperator::not_equals: return "!=";
  }
  return "";
}

// Returns a reference into `session`, so the result is valid only while that session lives.
const OptionalText& field_of(const Session& session, FilterField field) {
  switch (field) {
    case FilterField::title: return session.title;
    case FilterField::role: return session.role;
    case FilterField::impact: return session.impact;
    case FilterField::mode: return session.mode;
    case FilterField::subject: return session.subject;
    case FilterField::note: return session.note;
  }
  return session.note;
}

Filter Filter::make(FilterField field, FilterOperator op, std::string value) {
  std::string lowered = unicode_lower(value);
  return Filter{field, op, std::move(value), std::move(lowered)};
}

Result<Filter> Filter::parse(std::string_view text) {
  struct Split {
    std::string_view token;
    FilterOperator op;
  };
  // The tokens are tried in list order, not by position in the text. "!=" must come before "=",
  // because "note!=x" also contains "="; splitting there would leave "note!", which is not a
  // field. As a result, a "~" filter whose value holds "=" is split at the "=" and fails.
  for (const Split& split : {Split{"!=", FilterOperator::not_equals},
                             Split{"=", FilterOperator::equals},
                             Split{"~", FilterOperator::contains}}) {
    const size_t at = text.find(split.token);
    if (at == std::string_view::npos) continue;
    const FilterField field = DREV_TRY(filter_field_from(text.substr(0, at)));
    // The value is the trimmed text after the operator and may be empty, as in "role=".
    return make(field, split.op, std::string(trim(text.substr(at + split.token.size()))));
  }
  return fail(cat("Invalid filter format: ", text));
}

bool Filter::matches(const Session& session) const {
  const OptionalText& actual = field_of(session, field);
  // This holds for not_equals too, so "note!=x" skips sessions that have no note.
  if (!actual) return false;
  switch (op) {
    case FilterOperator::equals: return *actual == value;
    case FilterOperator::not_equals: return *actual != value;
    case FilterOperator::contains:
      // Both sides are lower-cased, so the match ignores case. An empty value matches any session
      // that has the field.
      return unicode_lower(*actual).find(lowered_value) != std::string::npos;
  }
  return false;
}

}  // namespace drev
