/*
 * Defines the Python Session type over the core Session value. Construction checks the types of
 * the arguments before it converts the date-times and calls Session::make. The properties read
 * fields of the wrapped value, and with_end and with_reflection return changed copies, leaving the
 * original untouched. as_dict and __getstate__ share one dict layout. from_dict_with_tz goes the
 * other way, through field_map_of and session_from_field_map. The type object is built on the
 * first session_type() call, and every wrap and type check goes through it.
 */
#include "python/session.hpp"

#include "core/base/text.hpp"
#include "python/convert.hpp"
#include "python/pickling.hpp"

namespace drev::py {

namespace {

Session& self_of(PyObject* self) { return value_of<Session>(self); }

Ref session_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  static const Params<9> params{
      "Session",
      {"start", "title", "role", "impact", "mode", "subject", "trackers", "end", "note"},
      1};
  const auto a = parse_args(params, args, kwargs);
  require_datetime(a[0], "start");
  OptionalText title = to_optional_text(a[1], "title");
  OptionalText role = to_optional_text(a[2], "role");
  OptionalText impact = to_optional_text(a[3], "impact");
  OptionalText mode = to_optional_text(a[4], "mode");
  OptionalText subject = to_optional_text(a[5], "subject");
  // An omitted trackers argument is a null slot and gives an empty list.
  std::vector<std::string> trackers = a[6] ? to_text_list(a[6], "trackers")
                                           : std::vector<std::string>{};
  // An omitted end and an explicit None both mean an open session.
  const bool has_end = a[7] != nullptr && a[7] != Py_None;
  if (has_end) require_datetime(a[7], "end");
  OptionalText note = to_optional_text(a[8], "note");
  // Conversion comes after the checks of all the arguments, so a type error in any of them is
  // reported before start is converted.
  const ZonedDateTime start = to_zoned(a[0]);
  std::optional<ZonedDateTime> end;
  if (has_end) end = to_zoned(a[7]);
  return wrap_session(Session::make(std::move(title), std::move(role), std::move(impact),
                                    std::move(mode), std::move(subject), std::move(trackers),
                                    start, end, std::move(note)));
}

Ref get_id(PyObject* self) { return str(self_of(self).effective_id()); }
Ref get_title(PyObject* self) { return from_optional_text(self_of(self).title); }
Ref get_role(PyObject* self) { return from_optional_text(self_of(self).role); }
Ref get_impact(PyObject* self) { return from_optional_text(self_of(self).impact); }
Ref get_mode(PyObject* self) { return from_optional_text(self_of(self).mode); }
Ref get_subject(PyObject* self) { return from_optional_text(self_of(self).subject); }
Ref get_note(PyObject* self) { return from_optional_text(self_of(self).note); }
Ref get_reflection(PyObject* self) { return from_optional_text(self_of(self).reflection); }
Ref get_trackers(PyObject* self) { return str_list(self_of(self).trackers); }
Ref get_start(PyObject* self) { return from_zoned(self_of(self).start); }
Ref get_end(PyObject* self) {
  const auto& end = self_of(self).end;
  return end ? from_zoned(*end) : none();
}
Ref get_reflection_score(PyObject* self) {
  const auto& score = self_of(self).reflection_score;
  return score ? integer(*score) : none();
}

Ref get_duration(PyObject* self) {
  const Session& s = self_of(self);
  if (!s.end) raise(PyExc_ValueError, "Cannot compute duration: session has no end time");
  // Instants are compared, not local times: a start of 10:00+02:00 and an end of 09:30+01:00 are
  // 08:00Z and 08:30Z, a duration of 30 minutes.
  if (s.end->instant < s.start.instant) {
    raise(PyExc_ValueError, "Cannot compute duration: end time is before start time");
  }
  return from_duration(span_between(s.start.instant, s.end->instant));
}

Ref elapsed(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const Params<1> params{"elapsed", {"now"}};
  const auto a = parse_args(params, args, kwargs);
  require_datetime(a[0], "now");
  const Session& s = self_of(self);
  // A closed session is refused so that callers use the duration property instead.
  if (!s.is_open()) {
    raise(PyExc_ValueError, "elapsed() called on closed session - use duration property instead");
  }
  return from_duration(span_between(s.start.instant, to_zoned(a[0]).instant));
}

Ref with_end(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const Params<1> params{"with_end", {"end"}};
  const auto a = parse_args(params, args, kwargs);
  require_datetime(a[0], "end");
  // The value is copied, so the Python object stays unchanged; an end already set is replaced.
  Session copy = self_of(self);
  copy.end = to_zoned(a[0]);
  return wrap_session(std::move(copy));
}

Ref with_reflection(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const Params<2> params{"with_reflection", {"score", "reflection"}};
  const auto a = parse_args(params, args, kwargs);
  const auto score = to_optional_i32(a[0], "score");
  OptionalText reflection = to_optional_text(a[1], "reflection");
  Session copy = self_of(self);
  // Both fields are replaced together, so the score and the reflection text are always set as a
  // pair.
  copy.reflection_score = score;
  copy.reflection = std::move(reflection);
  return wrap_session(std::move(copy));
}

// The dict layout shared by as_dict and __getstate__; they differ only in how
// date-times are written.
Ref session_dict(const Session& s, Ref (*datetime)(const ZonedDateTime&)) {
  Ref dict = check(PyDict_New());
  const std::pair<const char*, const OptionalText*> leading[] = {
      {"title", &s.title}, {"role", &s.role}, {"impact", &s.impact},
      {"mode", &s.mode},   {"subject", &s.subject}};
  // Absent optional texts leave their key out, as do empty trackers and a missing end, note, score
  // or reflection; start is the only key always present.
  for (const auto& [key, text] : leading) {
    if (*text) set_item(dict.get(), key, str(**text));
  }
  if (!s.trackers.empty()) set_item(dict.get(), "trackers", str_list(s.trackers));
  set_item(dict.get(), "start", datetime(s.start));
  if (s.end) set_item(dict.get(), "end", datetime(*s.end));
  if (s.note) set_item(dict.get(), "note", str(*s.note));
  if (s.reflection_score) set_item(dict.get(), "reflection_score", integer(*s.reflection_score));
  if (s.reflection) set_item(dict.get(), "reflection", str(*s.reflection));
  return dict;
}

Ref rfc3339_text(const ZonedDateTime& value) { return str(format_rfc3339(value)); }

Ref as_dict(PyObject* self) { return session_dict(self_of(self), from_zoned); }
// __getstate__ writes date-times as RFC 3339 text, where as_dict writes them as the start property
// returns them.
Ref get_state(PyObject* self) { return session_dict(self_of(self), rfc3339_text); }

// A dict value as a field-map value; nullopt for kinds the session ignores.
std::optional<FieldValue> field_value(PyObject* value, const std::string& key) {
  // A str becomes text, a list becomes a list of texts and an int becomes a 32-bit number; any
  // other kind gives nullopt and the key is skipped.
  if (PyUnicode_Check(value)) return text_of(value, cat("value of '", key, "'"));
  if (PyList_Check(value)) {
    // The list is copied to a tuple first, which holds the items while each one is converted.
    Ref held = check(PyList_AsTuple(value));
    std::vector<std::string> items;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(held.get()); ++i) {
      items.push_back(text_of(PyTuple_GET_ITEM(held.get(), i), cat("item of '", key, "'")));
    }
    return items;
  }
  if (PyLong_Check(value)) return *to_optional_i32(value, key.c_str());
  return std::nullopt;
}

}  // namespace

FieldMap field_map_of(PyObject* dict) {
  FieldMap fields;
  // Entries keep dict order; a key that is not a str raises through text_of, and keys whose values
  // field_value ignores are left out.
  for (const auto [key, value] : DictEntries(dict)) {
    std::string name = text_of(key, "dict key");
    if (auto converted = field_value(value, name)) {
      fields.emplace_back(std::move(name), std::move(*converted));
    }
  }
  return fields;
}

namespace {

Ref from_dict_with_tz(PyObject*, PyObject* args, PyObject* kwargs) {
  static const Params<3> params{"from_dict_with_tz", {"dict", "date", "tz"}};
  const auto a = parse_args(params, args, kwargs);
  // Only a real dict is accepted, since field_map_of walks its entries directly.
  if (!PyDict_Check(a[0])) {
    raise(PyExc_TypeError, cat("argument 'dict': expected dict, got ", type_name(a[0])));
  }
  const FieldMap fields = field_map_of(a[0]);
  const Date date = to_date(a[1]);
  const Zone zone = zone_from_str_of(a[2]);
  // A field map the core cannot turn into a session raises ValueError with its messages.
  return wrap_session(unwrap(session_from_field_map(fields, date, zone), PyExc_ValueError));
}

std::string local_with_abbreviation(const ZonedDateTime& value) {
  // The local time with a T separator, followed directly by the zone abbreviation.
  return format_local(value.local(), 'T') + value.abbreviation();
}

std::string optional_debug(const OptionalText& text) {
  return text ? "Some(" + debug_quoted(*text) + ")" : "None";
}

Ref session_repr(PyObject* self) {
  const Session& s = self_of(self);
  // The repr shows only title, role, start, end and note, with the optional texts in Some(...) or
  // None form; str uses the same function.
  const std::string end = s.end ? "Some(" + local_with_abbreviation(*s.end) + ")" : "None";
  return str(cat("Session(title=", optional_debug(s.title), ", role=", optional_debug(s.role),
                 ", start=", local_with_abbreviation(s.start), ", end=", end,
                 ", note=", optional_debug(s.note), ")"));
}

Ref session_compare(PyObject* self, PyObject* other, int op) {
  return compare_values<Session>(self, other, op, session_type());
}

PyMethodDef methods[] = {
    method<elapsed>("elapsed",
                    "elapsed($self, now)\n--\n\n"
                    "Get elapsed time for an open session\n\n"
                    "For open sessions, returns time elapsed since start.\n"
                    "Raises ValueError if session is already closed (use duration property "
                    "instead)."),
    method<with_end>("with_end", "with_end($self, end)\n--\n\n"),
    method<with_reflection>("with_reflection", "with_reflection($self, score, reflection)\n--\n\n"),
    method<as_dict>("as_dict", "as_dict($self)\n--\n\n"),
    method<get_state>("__getstate__", "__getstate__($self)\n--\n\n"),
    method<from_dict_with_tz>("from_dict_with_tz", "from_dict_with_tz($cls, dict, date, tz)\n--\n\n",
                              METH_CLASS),
    method<reduce_session>("__reduce__", kReduceDoc),
    end_of_methods(),
};

PyGetSetDef properties[] = {
    property<get_id>("id"),
    property<get_title>("title"),
    property<get_role>("role"),
    property<get_impact>("impact"),
    property<get_mode>("mode"),
    property<get_subject>("subject"),
    property<get_trackers>("trackers"),
    property<get_start>("start"),
    property<get_end>("end"),
    property<get_note>("note"),
    property<get_reflection_score>("reflection_score"),
    property<get_reflection>("reflection"),
    property<get_duration>("duration"),
    end_of_properties(),
};

}  // namespace

PyTypeObject* session_type() {
  // A function-local static, so the type is built on the first call and reused after; C++ makes
  // that first initialisation happen once.
  static PyTypeObject* type = make_value_type<Session>(
      "drev_core.models", "Session",
      {doc_slot("Session(start, title=None, role=None, impact=None, mode=None, subject=None, "
                "trackers=..., end=None, note=None)\n--\n\nThe Python-visible Session class"),
       new_slot<session_new>(), str_slot<session_repr>(), repr_slot<session_repr>(),
       compare_slot<session_compare>(), methods_slot(methods), properties_slot(properties)});
  return type;
}

Ref wrap_session(Session session) { return wrap(session_type(), std::move(session)); }

std::vector<Session> to_session_list(PyObject* object, const char* param) {
  // A str is a sequence too and is refused by name, so a bare text is not read as its characters.
  if (PyUnicode_Check(object) || !PySequence_Check(object)) {
    raise(PyExc_TypeError, cat("argument '", param, "': expected a sequence of Session, got ",
                               type_name(object)));
  }
  // The snapshot holds the items while they are checked and copied.
  Ref items = sequence_snapshot(object, "expected a sequence");
  std::vector<Session> sessions;
  for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(items.get()); ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(items.get(), i);
    if (!is_instance<Session>(item, session_type())) {
      raise(PyExc_TypeError, cat("argument '", param, "' item ", i, ": expected Session, got ",
                                 type_name(item)));
    }
    // Each Session is copied out, so the returned vector does not depend on the Python objects.
    sessions.push_back(session_of(item));
  }
  return sessions;
}

Ref session_list(const std::vector<Session>& sessions) { return list_of(sessions, wrap_session); }

const Session& session_of(PyObject* object) { return value_of<Session>(object); }

}  // namespace drev::py
