/*
 * Implements the word hash of Toy and two ZonedDateTime helpers: one formats the local reading
 * with the zone abbreviation, the other moves an instant by whole days of elapsed time within the
 * same zone.
 */
#include "core/models/toy.hpp"

#include "core/base/siphash.hpp"

namespace drev {

std::int64_t Toy::hash() const {
  const std::string bytes = word + '\xFF';
  const auto value = static_cast<std::int64_t>(siphash13(0, 0, bytes));
  return value == -1 ? -2 : value;
}

std::string describe_local(const ZonedDateTime& value) {
  return format_local(value.local(), ' ') + " " + value.abbreviation();
}

Result<ZonedDateTime> add_elapsed_days(const ZonedDateTime& value, long long days) {
  constexpr long long kNanosPerDay = 86'400'000'000'000LL;
  long long shift = 0;
  long long result = 0;
  // Example: days = 2 gives a shift of 172,800,000,000,000 ns; overflow in the multiply or the
  // add, or a result whose date fails in_instant_range, fails the call.
  const bool overflows =
      __builtin_mul_overflow(days, kNanosPerDay, &shift) ||
      __builtin_add_overflow(value.instant.time_since_epoch().count(), shift, &result);
  const Instant moved{Nanos{result}};
  // Near either end of the range the local reading would not fit an instant either.
  if (overflows || !in_instant_range(Date{std::chrono::floor<date::days>(moved)})) {
    return fail("date-time out of range");
  }
  return ZonedDateTime{moved, value.zone};
}

}  // namespace drev
