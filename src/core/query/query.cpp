/*
 * Walks each log dated within the bounds and each closed session in its timeline, and keeps those
 * that every filter matches. Each kept session's elapsed time is added to the total under a key
 * made of its filter field values, in filter order. With no filters, every qualifying session adds
 * to one empty key.
 */
#include "core/query/query.hpp"

#include <algorithm>
#include <string_view>

namespace drev {

namespace {

bool in_range(Date date, std::optional<Date> from_date, std::optional<Date> to_date) {
  // A missing bound leaves that side open.
  return (!from_date || date >= *from_date) && (!to_date || date <= *to_date);
}

bool matches_all(const Session& session, const std::vector<Filter>& filters) {
  return std::all_of(filters.begin(), filters.end(),
                     [&](const Filter& f) { return f.matches(session); });
}

}  // namespace

QueryTotals query_sessions(const std::vector<const Log*>& logs, const std::vector<Filter>& filters,
                           std::optional<Date> from_date, std::optional<Date> to_date) {
  QueryTotals totals;
  std::vector<std::string_view> key;  // reused for every session
  key.reserve(filters.size());
  for (const Log* log : logs) {
    if (!in_range(log->date, from_date, to_date)) continue;
    for (const Session& session : log->timeline) {
      // Skips open sessions and those ending before they start, which would add a negative span.
      if (!session.end || session.end->instant < session.start.instant) continue;
      if (!matches_all(session, filters)) continue;
      key.clear();
      // Every filter matched, so every field it reads is present.
      for (const Filter& f : filters) key.push_back(*field_of(session, f.field));
      const LongNanos elapsed = span_between(session.start.instant, session.end->instant);
      // Looking up with string views builds a vector of strings only when the key is new.
      auto entry = totals.find(key);
      if (entry == totals.end()) {
        entry =
            totals.emplace(std::vector<std::string>(key.begin(), key.end()), LongNanos{0}).first;
      }
      entry->second += elapsed;
    }
  }
  return totals;
}

}  // namespace drev
