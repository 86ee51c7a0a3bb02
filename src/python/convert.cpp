/*
 * Converts between Python objects and core values: dates, aware datetimes, zones, text, 32-bit
 * ints, lists of text and durations. The Python-to-core functions raise TypeError, ValueError or
 * OverflowError, naming the parameter where they can, when the object does not fit. The
 * core-to-Python functions return new references through check(). Every use of the datetime C API
 * first calls ensure_datetime_api(), which imports that API into this file's static once.
 */
#include "python/convert.hpp"

// The datetime C API keeps its table in a per-file static, so every use of it
// lives in this file.
#include <datetime.h>

#include <limits>

#include "core/base/text.hpp"
#include "core/base/time_parse.hpp"

namespace drev::py {

namespace {

void ensure_datetime_api() {
  if (PyDateTimeAPI == nullptr) {
    PyDateTime_IMPORT;
    // If the API is still null after the import, the import failed with a Python error set, and
    // PythonError carries that error out.
    if (PyDateTimeAPI == nullptr) throw PythonError{};
  }
}

// The zone name of a tzinfo: its `key`, else its `zone`, else str(tzinfo).
std::string zone_name_of(PyObject* tzinfo) {
  // zoneinfo.ZoneInfo objects carry `key` and pytz zones carry `zone`. Whichever is found first
  // gives the name.
  for (const char* attribute : {"key", "zone"}) {
    const int has = check_status(PyObject_HasAttrString(tzinfo, attribute));
    if (has) {
      Ref value = check(PyObject_GetAttrString(tzinfo, attribute));
      return text_of(value.get(), cat("tzinfo attribute '", attribute, "'"));
    }
  }
  // This is the fallback for zones with neither attribute, for example datetime.timezone.utc,
  // whose str() is "UTC".
  Ref text = check(PyObject_Str(tzinfo));
  return text_of(text.get(), "str(tzinfo)");
}

}  // namespace

bool is_datetime(PyObject* object) {
  ensure_datetime_api();
  return PyDateTime_Check(object);
}

void require_datetime(PyObject* object, const char* param) {
  if (!is_datetime(object)) {
    raise(PyExc_TypeError,
          cat("argument '", param, "': expected datetime.datetime, got ", type_name(object)));
  }
}

Date to_date(PyObject* object) {
  // The date is read back from its isoformat() text, and a text that parse_date rejects becomes a
  // ValueError.
  Ref iso = call_method(object, "isoformat");
  const std::string text = text_of(iso.get(), "isoformat() result");
  return unwrap(parse_date(text), PyExc_ValueError);
}

Date to_date_argument(PyObject* object, const char* param) {
  ensure_datetime_api();
  // PyDate_Check also accepts datetime.datetime, a subclass of date. Its isoformat() includes the
  // time, which parse_date then judges.
  if (!PyDate_Check(object)) {
    raise(PyExc_TypeError,
          cat("argument '", param, "': expected datetime.date, got ", type_name(object)));
  }
  return to_date(object);
}

Date date_argument(const char* function, PyObject* args, PyObject* kwargs) {
  const Params<1> params{function, {"date"}};
  return to_date_argument(parse_args(params, args, kwargs)[0], "date");
}

std::optional<Date> to_optional_date(PyObject* object, const char* param) {
  if (object == nullptr || object == Py_None) return std::nullopt;
  ensure_datetime_api();
  if (!PyDate_Check(object)) {
    raise(PyExc_TypeError,
          cat("argument '", param, "': expected datetime.date or None, got ", type_name(object)));
  }
  return to_date(object);
}

ZonedDateTime to_zoned(PyObject* datetime) {
  ensure_datetime_api();
  const int year = PyDateTime_GET_YEAR(datetime);
  const int month = PyDateTime_GET_MONTH(datetime);
  const int day = PyDateTime_GET_DAY(datetime);
  const int hour = PyDateTime_DATE_GET_HOUR(datetime);
  const int minute = PyDateTime_DATE_GET_MINUTE(datetime);
  const int second = PyDateTime_DATE_GET_SECOND(datetime);
  const int microsecond = PyDateTime_DATE_GET_MICROSECOND(datetime);
  PyObject* tzinfo = PyDateTime_DATE_GET_TZINFO(datetime);
  // A naive datetime has no zone to resolve against.
  if (tzinfo == Py_None) raise(PyExc_ValueError, "Expected timezone-aware datetime");
  const std::string name = zone_name_of(tzinfo);
  const auto zone = Zone::find(name);
  if (!zone) raise(PyExc_ValueError, cat("Unrecognized timezone '", name, "'"));
  std::optional<Instant> instant;
  // The range checks make sure the Date is only built from a real calendar day and that only valid
  // wall times are resolved. A failed check leaves `instant` empty, which gives the same
  // ValueError as a local time that resolve_unique_on cannot map to a single instant.
  if (is_valid_date(year, month, day) && hour < 24 && minute < 60 && second < 60) {
    const Date date{date::year{year}, date::month{static_cast<unsigned>(month)},
                    date::day{static_cast<unsigned>(day)}};
    instant = resolve_unique_on(date, hour, minute, second, *zone);
  }
  if (!instant) raise(PyExc_ValueError, "Ambiguous or invalid datetime");
  if (microsecond < 0 || microsecond > 999'999) raise(PyExc_ValueError, "Invalid microseconds");
  // The whole second is resolved first and the microseconds are added after. For example,
  // 12:00:00.250000 resolves 12:00:00 and then adds 250000 µs.
  return ZonedDateTime{*instant + std::chrono::microseconds{microsecond}, *zone};
}

Zone zone_from_str_of(PyObject* object) {
  Ref text = call_method(object, "__str__");
  return unwrap(Zone::find(text_of(text.get(), "str() of the zone")), PyExc_ValueError);
}

OptionalText to_optional_text(PyObject* object, const char* param) {
  if (object == nullptr || object == Py_None) return std::nullopt;
  return text_of(object, cat("argument '", param, "'"));
}

std::optional<std::int32_t> to_optional_i32(PyObject* object, const char* param) {
  if (object == nullptr || object == Py_None) return std::nullopt;
  if (!PyLong_Check(object)) {
    raise(PyExc_TypeError, cat("argument '", param, "': expected int, got ", type_name(object)));
  }
  const long long value = PyLong_AsLongLong(object);
  // Since -1 is also a valid result, only -1 together with a set error means failure, such as an
  // int beyond long long.
  if (value == -1 && PyErr_Occurred()) throw PythonError{};
  // Values that fit 64 bits but not 32 get this OverflowError naming the parameter.
  if (value < INT32_MIN || value > INT32_MAX) {
    raise(PyExc_OverflowError, cat("argument '", param, "': int does not fit in 32 bits"));
  }
  return static_cast<std::int32_t>(value);
}

std::vector<std::string> to_text_list(PyObject* object, const char* param) {
  // A str is itself a sequence of str, so it is refused explicitly. Otherwise "abc" would become
  // ["a", "b", "c"].
  if (PyUnicode_Check(object) || !PySequence_Check(object)) {
    raise(PyExc_TypeError, cat("argument '", param, "': expected a sequence of str, got ",
                               type_name(object)));
  }
  Ref items = sequence_snapshot(object, "expected a sequence");
  const Py_ssize_t size = PySequence_Fast_GET_SIZE(items.get());
  std::vector<std::string> texts;
  texts.reserve(static_cast<size_t>(size));
  for (Py_ssize_t i = 0; i < size; ++i) {
    // Errors name the index, for example "argument 'x' item 2".
    texts.push_back(text_of(PySequence_Fast_GET_ITEM(items.get(), i),
                            cat("argument '", param, "' item ", i)));
  }
  return texts;
}

Ref from_date(Date date) {
  ensure_datetime_api();
  return check(PyDate_FromDate(static_cast<int>(date.year()), static_cast<int>(unsigned(date.month())),
                               static_cast<int>(unsigned(date.day()))));
}

Ref from_zone(Zone zone) {
  Ref module = check(PyImport_ImportModule("zoneinfo"));
  Ref type = check(PyObject_GetAttrString(module.get(), "ZoneInfo"));
  Ref name = str(zone.name());
  // Each call builds a new zoneinfo.ZoneInfo from the zone's name.
  return check(PyObject_CallOneArg(type.get(), name.get()));
}

Ref from_zoned(const ZonedDateTime& value) {
  ensure_datetime_api();
  Ref tz = from_zone(value.zone);
  const LocalTime local = value.local();
  const auto day = std::chrono::floor<date::days>(local);
  const Date date{day};
  const date::hh_mm_ss<Nanos> time{local - day};
  // Subseconds are never negative here, so the cast drops the sub-microsecond nanoseconds.
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(time.subseconds());
  // Fold 1 marks the second occurrence of a repeated local time, matching Python's fold attribute.
  return check(PyDateTimeAPI->DateTime_FromDateAndTimeAndFold(
      static_cast<int>(date.year()), static_cast<int>(unsigned(date.month())),
      static_cast<int>(unsigned(date.day())), static_cast<int>(time.hours().count()),
      static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
      static_cast<int>(micros.count()), tz.get(), value.is_second_pass() ? 1 : 0,
      PyDateTimeAPI->DateTimeType));
}

Ref from_duration(Nanos duration) { return from_duration(LongNanos{duration}); }

Ref from_duration(LongNanos duration) {
  ensure_datetime_api();
  constexpr long long kMicrosPerDay = 86'400'000'000LL;
  // Division truncates toward zero: -1500 ns gives -1 µs.
  const __int128 exact_micros = duration.count() / 1000;  // toward zero
  const bool fits = exact_micros >= std::numeric_limits<long long>::min() &&
                    exact_micros <= std::numeric_limits<long long>::max();
  const long long micros = fits ? static_cast<long long>(exact_micros) : 0;
  // C++ / and % truncate toward zero, so for a negative duration days and rest are both ≤ 0. For
  // example, -1 µs gives days 0, seconds 0 and microseconds -1, and PyDelta_FromDSU normalizes the
  // mixed signs.
  const long long days = micros / kMicrosPerDay;
  const long long rest = micros % kMicrosPerDay;
  // The largest long long of microseconds is about 1.07e8 days, which fits an int.
  return check(PyDelta_FromDSU(static_cast<int>(days), static_cast<int>(rest / 1'000'000),
                               static_cast<int>(rest % 1'000'000)));
}

Ref from_optional_text(const OptionalText& text) { return text ? str(*text) : none(); }

}  // namespace drev::py
