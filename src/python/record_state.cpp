/*
 * Builds and reads the plain-data state of records. On the way out, dates become (year, month,
 * day) tuples and date-times become (zone name, nanoseconds) pairs. On the way back, a StateReader
 * looks up each key of a state dict and checks its type and range. Every helper raises a Python
 * exception naming the key rather than returning an error.
 */
#include "python/record_state.hpp"

#include "core/base/text.hpp"

namespace drev::py {

namespace {

[[noreturn]] void bad_value(const char* key, std::string_view problem) {
  raise(PyExc_ValueError, cat("'", key, "': ", problem));
}

// A tuple of `size` items held in a state.
void require_tuple(PyObject* value, Py_ssize_t size, const char* key) {
  if (!PyTuple_Check(value) || PyTuple_GET_SIZE(value) != size) {
    raise(PyExc_TypeError,
          cat("'", key, "': expected a tuple of ", size, " items, got ", type_name(value)));
  }
}

// PyLong_AsLongLongAndOverflow reports overflow through the flag with no exception set, so -1 with
// an exception is a real failure, while overflow becomes a ValueError.
long long int_at(PyObject* tuple, Py_ssize_t index, const char* key) {
  PyObject* item = PyTuple_GET_ITEM(tuple, index);
  if (!PyLong_Check(item)) {
    raise(PyExc_TypeError,
          cat("'", key, "' item ", index, ": expected int, got ", type_name(item)));
  }
  int overflow = 0;
  const long long value = PyLong_AsLongLongAndOverflow(item, &overflow);
  if (value == -1 && PyErr_Occurred()) throw PythonError{};
  if (overflow != 0) bad_value(key, "number out of range");
  return value;
}

Zone zone_named(const std::string& name, const char* key) {
  auto zone = Zone::find(name);
  if (!zone) bad_value(key, zone.error().message());
  return *zone;
}

}  // namespace

Ref date_state(Date date) {
  return check(Py_BuildValue("(iII)", static_cast<int>(date.year()),
                             static_cast<unsigned>(date.month()),
                             static_cast<unsigned>(date.day())));
}

Ref zoned_state(const ZonedDateTime& value) {
  Ref zone = str(value.zone.name());
  Ref nanos = integer(value.instant.time_since_epoch().count());
  return check(PyTuple_Pack(2, zone.get(), nanos.get()));
}

// The dict is borrowed and the reader keeps no reference to it, so the caller must keep the state
// alive while reading.
StateReader::StateReader(PyObject* state) : state_(state) {
  if (!PyDict_Check(state)) {
    raise(PyExc_TypeError, cat("expected a dict, got ", type_name(state)));
  }
}

Ref StateReader::item(const char* key) const {
  Ref value = dict_item(state_, key);
  if (!value) raise(PyExc_ValueError, cat("missing '", key, "'"));
  return value;
}

std::string StateReader::text(const char* key) const {
  return text_of(item(key).get(), cat("'", key, "'"));
}

OptionalText StateReader::optional_text(const char* key) const {
  Ref value = item(key);
  // None gives nullopt; any other value must be a str.
  if (value.get() == Py_None) return std::nullopt;
  return text_of(value.get(), cat("'", key, "'"));
}

std::vector<std::string> StateReader::text_list(const char* key) const {
  return to_text_list(item(key).get(), key);
}

TextMap StateReader::text_map(const char* key) const {
  return to_text_map(item(key).get(), key);
}

std::optional<std::int32_t> StateReader::optional_i32(const char* key) const {
  return to_optional_i32(item(key).get(), key);
}

Zone StateReader::zone(const char* key) const { return zone_named(text(key), key); }

Date StateReader::date(const char* key) const {
  Ref value = item(key);
  require_tuple(value.get(), 3, key);
  // The three numbers are validated by is_valid_date before the casts below, so the narrowing only
  // sees values it accepted.
  const long long year = int_at(value.get(), 0, key);
  const long long month = int_at(value.get(), 1, key);
  const long long day = int_at(value.get(), 2, key);
  if (!is_valid_date(year, month, day)) bad_value(key, "no such date");
  return Date{date::year{static_cast<int>(year)}, date::month{static_cast<unsigned>(month)},
              date::day{static_cast<unsigned>(day)}};
}

Date StateReader::calendar_date(const char* key) const {
  const Date value = date(key);
  if (value.year() < date::year{1} || value.year() > date::year{9999}) {
    bad_value(key, "year outside 1 to 9999");
  }
  return value;
}

// A missing key still raises through item; only an explicit None gives nullopt.
std::optional<Date> StateReader::optional_calendar_date(const char* key) const {
  if (item(key).get() == Py_None) return std::nullopt;
  return calendar_date(key);
}

ZonedDateTime StateReader::zoned(const char* key) const {
  Ref value = item(key);
  require_tuple(value.get(), 2, key);
  const Zone zone = zone_named(
      text_of(PyTuple_GET_ITEM(value.get(), 0), cat("'", key, "' item 0")), key);
  // The count is taken as nanoseconds since the epoch, matching what zoned_state writes.
  const Instant instant{Nanos{int_at(value.get(), 1, key)}};
  // Date-times are made from local times of the days in_instant_range; an
  // instant further out would overflow when it is read in its zone.
  const date::sys_days day = std::chrono::floor<date::days>(instant);
  // A day of slack on either side is allowed because a zone's offset can move the local day across
  // the boundary; an instant two days past the last day is refused.
  if (day < kFirstRepresentableDay - date::days{1} ||
      day > kLastRepresentableDay + date::days{1}) {
    bad_value(key, "instant out of range");
  }
  return ZonedDateTime{instant, zone};
}

std::optional<ZonedDateTime> StateReader::optional_zoned(const char* key) const {
  if (item(key).get() == Py_None) return std::nullopt;
  return zoned(key);
}

}  // namespace drev::py
