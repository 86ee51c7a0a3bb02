#pragma once

// Conversions of values between Python objects and the core; core errors
// become exceptions as raised_errors.hpp says.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/error.hpp"
#include "core/base/time.hpp"
#include "python/py.hpp"
#include "python/raised_errors.hpp"

namespace drev::py {

using OptionalText = std::optional<std::string>;

// ----- Python to core ----------------------------------------------------

bool is_datetime(PyObject* object);
// TypeError naming `param` unless `object` is a datetime.datetime.
void require_datetime(PyObject* object, const char* param);

// A calendar date from any object whose isoformat() is YYYY-MM-DD.
Date to_date(PyObject* object);
// A datetime.date converted like to_date (TypeError naming `param` otherwise).
Date to_date_argument(PyObject* object, const char* param);
// The one argument `date` of `function`, converted like to_date_argument.
Date date_argument(const char* function, PyObject* args, PyObject* kwargs);
// None, or a datetime.date converted like to_date (TypeError naming `param` otherwise).
std::optional<Date> to_optional_date(PyObject* object, const char* param);
// An aware datetime with a named zone (ValueError otherwise).
ZonedDateTime to_zoned(PyObject* datetime);
// A zone from an object whose str() is a zone name.
Zone zone_from_str_of(PyObject* object);

OptionalText to_optional_text(PyObject* object, const char* param);
// An int that fits 32 bits, or None (OverflowError when it does not fit).
std::optional<std::int32_t> to_optional_i32(PyObject* object, const char* param);
// A sequence of str; a str itself is refused.
std::vector<std::string> to_text_list(PyObject* object, const char* param);

// ----- core to Python ----------------------------------------------------

Ref from_date(Date date);
Ref from_zoned(const ZonedDateTime& value);
Ref from_zone(Zone zone);
Ref from_duration(Nanos duration);
// A timedelta of the whole microseconds (toward zero); zero when they do not fit 64 bits.
Ref from_duration(LongNanos duration);
Ref from_optional_text(const OptionalText& text);

}  // namespace drev::py
