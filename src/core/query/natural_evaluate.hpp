#pragma once

#include "core/base/error.hpp"
#include "core/base/time.hpp"
#include "core/query/natural_expression.hpp"

namespace drev {

// Places the expression relative to `base`, in the base's zone.
//
// Wall-clock times that the zone skips or repeats: a time of day the user
// typed must name exactly one instant, else this fails rather than pick one.
// A time the user did not type (the start of a day, or the base's clock time
// carried to another day by "2 days ago") is resolved as a clock would be
// read: in a skipped stretch it moves forward by the length of the skip, and
// in a repeated stretch it takes the first pass.
Result<ZonedDateTime> evaluate(const NaturalExpression& expression, const ZonedDateTime& base);

}  // namespace drev
