#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/models/log.hpp"
#include "core/query/filter.hpp"

namespace drev {

// Orders keys lexicographically, and lets a key of string views look up a
// stored key without allocating one.
struct QueryKeyLess {
  using is_transparent = void;
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](std::string_view x, std::string_view y) { return x < y; });
  }
};

// Totals per key (128-bit nanoseconds: one session alone may exceed 64 bits): one text per filter, the session's value of that filter's field.
using QueryTotals = std::map<std::vector<std::string>, LongNanos, QueryKeyLess>;

// Totals the elapsed time of the closed sessions that match every filter, in
// the logs dated within the inclusive bounds. Sums keep nanoseconds.
QueryTotals query_sessions(const std::vector<const Log*>& logs, const std::vector<Filter>& filters,
                           std::optional<Date> from_date, std::optional<Date> to_date);

}  // namespace drev
