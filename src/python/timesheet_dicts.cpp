// Conversions of timesheet parts between Python containers and the core:
// signatures, timelines, and the plain-data form read by Timesheet.from_dict.

#include "core/base/text.hpp"
#include "core/base/time_parse.hpp"
#include "python/convert.hpp"
#include "python/session.hpp"
#include "python/text_collections.hpp"
#include "python/timesheet.hpp"

namespace drev::py {

namespace {

// A key that is absent gives an empty Ref and raises ValueError. A key that is present with the
// value None counts as present.
Ref required_item(PyObject* dict, const char* key) {
  Ref value = dict_item(dict, key);
  if (!value) raise(PyExc_ValueError, cat("Missing '", key, "' field"));
  return value;
}

// The error context is the quoted key, for example "'date'", for a value that is not a str.
std::string required_text(PyObject* dict, const char* key) {
  Ref value = required_item(dict, key);
  return text_of(value.get(), cat("'", key, "'"));
}

// The "timeline" entry: a list of session dicts read in the day's date and
// zone; any other value gives an empty timeline.
std::vector<Session> timeline_of(const Ref& value, Date date, Zone zone) {
  // A value that is not a list, such as a tuple or None, gives an empty timeline without
  // complaint. A list item that is not a dict raises TypeError with its index.
  std::vector<Session> sessions;
  if (!value || !PyList_Check(value.get())) return sessions;
  Ref items = check(PySequence_List(value.get()));  // a snapshot, safe against mutation
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.get()); ++i) {
    PyObject* item = PyList_GET_ITEM(items.get(), i);
    if (!PyDict_Check(item)) {
      raise(PyExc_TypeError, cat("'timeline' item ", i, ": expected dict, got ", type_name(item)));
    }
    sessions.push_back(
        unwrap(session_from_field_map(field_map_of(item), date, zone), PyExc_ValueError));
  }
  return sessions;
}

}  // namespace

// Every value must itself be a dict of str to str. Errors inside a value name only `param`, not
// the key under which it sits.
SignatureMap to_signature_map(PyObject* object, const char* param) {
  if (!PyDict_Check(object)) {
    raise(PyExc_TypeError, cat("argument '", param, "': expected dict, got ", type_name(object)));
  }
  SignatureMap signatures;
  for (const auto [key, value] : DictEntries(object)) {
    std::string id = text_of(key, cat("argument '", param, "' key"));
    signatures.insert_or_assign(std::move(id), to_text_map(value, param));
  }
  return signatures;
}

Ref signature_dict(const SignatureMap& signatures) {
  Ref dict = check(PyDict_New());
  for (const auto& [id, entries] : signatures) {
    check_status(PyDict_SetItem(dict.get(), str(id).get(), str_dict(entries).get()));
  }
  return dict;
}


// The fields are checked in the order actor, date, compiled, timezone, timeline, signatures, meta,
// so the first failure in that order is the one reported.
Timesheet timesheet_from_dict(PyObject* dict) {
  Ref actor_value = dict_item(dict, "actor");
  // A present actor of None reaches to_text_map and raises TypeError, whereas the constructor
  // treats None as empty.
  TextMap actor = actor_value ? to_text_map(actor_value.get(), "actor") : TextMap{};

  // date must match %Y-%m-%d and compiled must be RFC 3339 text. Both are required.
  auto date = parse_date(required_text(dict, "date"), "%Y-%m-%d");
  if (!date) raise_error(PyExc_ValueError, "Invalid date format: ", date.error());
  auto compiled = parse_rfc3339(required_text(dict, "compiled"));
  if (!compiled) raise_error(PyExc_ValueError, "Invalid compiled datetime: ", compiled.error());
  const std::string zone_name = required_text(dict, "timezone");
  auto zone = Zone::find(zone_name);
  if (!zone) raise(PyExc_ValueError, cat("Invalid timezone: ", zone_name));

  // The timeline is read only after the date and zone are known, because each session is read in
  // them.
  std::vector<Session> timeline = timeline_of(dict_item(dict, "timeline"), *date, *zone);
  Ref signatures_value = dict_item(dict, "signatures");
  SignatureMap signatures = signatures_value
                                ? to_signature_map(signatures_value.get(), "signatures")
                                : SignatureMap{};
  // meta is required and must be a dict; its entries are checked by timesheet_meta_from_dict.
  Ref meta_value = required_item(dict, "meta");
  if (!PyDict_Check(meta_value.get())) {
    raise(PyExc_TypeError, cat("'meta': expected dict, got ", type_name(meta_value.get())));
  }
  TimesheetMeta meta = timesheet_meta_from_dict(meta_value.get());
  return Timesheet::make(std::move(actor), *date, *compiled, *zone, std::move(timeline),
                         std::move(signatures), std::move(meta));
}

}  // namespace drev::py
