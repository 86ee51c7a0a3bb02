#pragma once

// The pickled state of the value records: plain Python data that holds every
// field exactly, written by each record's __reduce__ and read back, with the
// checks a constructor makes, by drev_core._restore.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "python/convert.hpp"
#include "python/text_collections.hpp"

namespace drev::py {

// `convert(*value)`, or None.
template <class T, class Convert>
Ref optional_state(const std::optional<T>& value, Convert convert) {
  return value ? convert(*value) : none();
}

// A date as (year, month, day).
Ref date_state(Date date);
// A date-time as (zone name, nanoseconds since the Unix epoch): the instant
// and the zone exactly, where a datetime would drop nanoseconds and an
// RFC 3339 text the zone.
Ref zoned_state(const ZonedDateTime& value);

struct StateField {
  const char* key;
  Ref value;
};
// (drev_core._restore, (kind, {key: value, ...})), the __reduce__ value of a record.
Ref reduce_to(const char* kind, std::initializer_list<StateField> fields);

// Reads the fields of a state dict. Missing keys and values out of range
// raise ValueError, values of the wrong type TypeError, each naming the key.
class StateReader {
 public:
  explicit StateReader(PyObject* state);

  Ref item(const char* key) const;
  std::string text(const char* key) const;
  OptionalText optional_text(const char* key) const;
  std::vector<std::string> text_list(const char* key) const;
  TextMap text_map(const char* key) const;
  std::optional<std::int32_t> optional_i32(const char* key) const;
  Zone zone(const char* key) const;
  // Any date the calendar holds.
  Date date(const char* key) const;
  // A date in the years 1 to 9999, which a Python date can hold.
  Date calendar_date(const char* key) const;
  std::optional<Date> optional_calendar_date(const char* key) const;
  ZonedDateTime zoned(const char* key) const;
  std::optional<ZonedDateTime> optional_zoned(const char* key) const;

 private:
  PyObject* state_;
};

}  // namespace drev::py
