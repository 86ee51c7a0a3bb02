/*
 * The Python Plan class over the core Plan record. plan_new builds a record from keyword
 * arguments, and from_dict builds one from a dict with looser rules for the optional keys.
 * with_hints returns a modified copy, and no setters exist, so a Plan object never changes after
 * creation. Each getter builds a fresh Python object from the record. plan_type creates the type
 * once and caches it, and wrap_plan and plan_of both rely on that one type.
 */
#include "python/plan.hpp"

#include "core/base/text.hpp"
#include "python/convert.hpp"
#include "python/pickling.hpp"
#include "python/text_collections.hpp"

namespace drev::py {

namespace {

// Assumes `self` holds a Plan; only methods registered on the Plan type call it.
const Plan& self_of(PyObject* self) { return value_of<Plan>(self); }

// An omitted argument arrives as null and gives an empty list; any other object goes through
// to_text_list.
std::vector<std::string> optional_text_list(PyObject* object, const char* param) {
  return object ? to_text_list(object, param) : std::vector<std::string>{};
}

// `first` followed by `more`, for the alias arguments that extend a list.
std::vector<std::string> joined(std::vector<std::string> first, std::vector<std::string> more) {
  // Moves the elements of `more` onto the end of `first`; for example ["a"] and ["b"] give ["a",
  // "b"].
  first.insert(first.end(), std::make_move_iterator(more.begin()),
               std::make_move_iterator(more.end()));
  return first;
}

// A date argument: any object whose isoformat() gives a plan date.
Date plan_date(PyObject* object) {
  // Calls isoformat() on the object and parses its string with parse_plan_date; a string that does
  // not parse becomes ValueError.
  Ref iso = call_method(object, "isoformat");
  return unwrap(parse_plan_date(text_of(iso.get(), "isoformat() result")), PyExc_ValueError);
}

Ref plan_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  // Only source and valid_from are required, matching the doc signature; the other eight may be
  // omitted.
  static const Params<10> params{"Plan",
                                 {"source", "valid_from", "valid_until", "roles", "modes",
                                  "impacts", "subjects", "trackers", "actions", "objectives"},
                                 2};
  const auto a = parse_args(params, args, kwargs);
  Plan plan{.source = text_of(a[0], "argument 'source'"), .valid_from = plan_date(a[1])};
  // Both an omitted argument and None leave valid_until empty.
  if (a[2] != nullptr && a[2] != Py_None) plan.valid_until = plan_date(a[2]);
  plan.roles = optional_text_list(a[3], "roles");
  // actions adds to modes and objectives adds to impacts; the lists are joined, not replaced. For
  // example, modes=["m"] with actions=["a"] gives ["m", "a"].
  plan.modes = joined(optional_text_list(a[4], "modes"), optional_text_list(a[8], "actions"));
  plan.impacts =
      joined(optional_text_list(a[5], "impacts"), optional_text_list(a[9], "objectives"));
  plan.subjects = optional_text_list(a[6], "subjects");
  // Omitted or None keeps the empty default map.
  if (a[7] != nullptr && a[7] != Py_None) plan.trackers = to_text_map(a[7], "trackers");
  return wrap_plan(std::move(plan));
}

// A non-str value raises TypeError naming the dict key, before text_of sees it.
std::string dict_text(const Ref& value, const char* key) {
  if (!PyUnicode_Check(value.get())) {
    raise(PyExc_TypeError,
          cat("invalid type for '", key, "': expected str, got ", type_name(value.get())));
  }
  return text_of(value.get(), key);
}

Ref required_item(PyObject* dict, const char* key) {
  Ref value = dict_item(dict, key);
  // The missing key itself is the KeyError's argument.
  if (!value) raise(PyExc_KeyError, key);
  return value;
}

Date dict_date(const Ref& value, const char* key) {
  return unwrap(parse_plan_date(dict_text(value, key)), PyExc_ValueError);
}


// The first of `keys` that holds a list of str; empty when none does.
std::vector<std::string> lenient_list(PyObject* dict, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    Ref value = dict_item(dict, key);
    if (!value) continue;
    if (auto texts = try_text_list(value.get())) return std::move(*texts);
  }
  return {};
}

// Only source and valid_from are strict and raise KeyError, TypeError or ValueError. A present
// valid_until must be a date string, so None raises TypeError, while the list and tracker keys
// fall back to empty on any bad value.
Ref from_dict(PyObject*, PyObject* args, PyObject* kwargs) {
  static const Params<1> params{"from_dict", {"data"}};
  PyObject* data = parse_args(params, args, kwargs)[0];
  // PyDict_Check also accepts dict subclasses; other mappings are refused.
  if (!PyDict_Check(data)) {
    raise(PyExc_TypeError, cat("argument 'data': expected dict, got ", type_name(data)));
  }
  Plan plan{.source = dict_text(required_item(data, "source"), "source"),
            .valid_from = dict_date(required_item(data, "valid_from"), "valid_from")};
  // A key that is present but set to None is not treated as absent here.
  if (Ref until = dict_item(data, "valid_until")) {
    plan.valid_until = dict_date(until, "valid_until");
  }
  plan.roles = lenient_list(data, {"roles"});
  plan.modes = lenient_list(data, {"modes", "actions"});
  plan.impacts = lenient_list(data, {"impacts", "objectives"});
  plan.subjects = lenient_list(data, {"subjects"});
  if (Ref trackers = dict_item(data, "trackers")) {
    // A trackers value that try_text_map cannot read becomes an empty map instead of an error.
    plan.trackers = try_text_map(trackers.get()).value_or(TextMap{});
  }
  return wrap_plan(std::move(plan));
}

Ref with_hints(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const Params<1> params{"with_hints", {"hints"}};
  // The hints are parsed before the copy is made, so a bad hint raises and nothing is built. The
  // new hints replace any old ones rather than being appended, and `self` is left unchanged.
  std::vector<SessionHint> hints = hints_of(parse_args(params, args, kwargs)[0]);
  Plan copy = self_of(self);
  copy.hints = std::move(hints);
  return wrap_plan(std::move(copy));
}

Ref id(PyObject* self) { return str(self_of(self).id()); }

Ref to_toml(PyObject* self) {
  // The Compact layout is used; a record that cannot be written raises ValueError.
  return str(unwrap(self_of(self).to_toml(Plan::Layout::Compact), PyExc_ValueError));
}

Ref as_dict(PyObject* self) { return plan_dict(self_of(self)); }

// Shows only source and valid_from; the type registers it as both str and repr.
Ref plan_repr(PyObject* self) {
  const Plan& plan = self_of(self);
  return str(cat("Plan(source=", debug_quoted(plan.source),
                 ", valid_from=", format_date(plan.valid_from), ")"));
}

Ref get_source(PyObject* self) { return str(self_of(self).source); }
Ref get_valid_from(PyObject* self) { return from_date(self_of(self).valid_from); }
Ref get_valid_until(PyObject* self) {
  const auto& until = self_of(self).valid_until;
  // Returns None when the plan has no end date.
  return until ? from_date(*until) : none();
}
Ref get_roles(PyObject* self) { return str_list(self_of(self).roles); }
Ref get_modes(PyObject* self) { return str_list(self_of(self).modes); }
Ref get_impacts(PyObject* self) { return str_list(self_of(self).impacts); }
Ref get_subjects(PyObject* self) { return str_list(self_of(self).subjects); }
Ref get_trackers(PyObject* self) { return str_dict(self_of(self).trackers); }
// Each hint uses the hint_view form, with every key present.
Ref get_hints(PyObject* self) { return list_of(self_of(self).hints, hint_view); }

PyMethodDef methods[] = {
    method<with_hints>("with_hints",
                       "with_hints($self, hints)\n--\n\n"
                       "Return a new Plan with the given hints attached.\n\n"
                       "Each hint is a dict with keys: title (str), role, subject, impact, mode\n"
                       "(all Optional[str]), trackers (list[str])."),
    method<from_dict>("from_dict", "from_dict($cls, data)\n--\n\n", METH_CLASS),
    method<id>("id", "id($self)\n--\n\n"),
    method<to_toml>("to_toml", "to_toml($self)\n--\n\n"),
    method<as_dict>("as_dict", "as_dict($self)\n--\n\n"),
    method<reduce_plan>("__reduce__", kReduceDoc),
    end_of_methods(),
};

PyGetSetDef properties[] = {
    property<get_source>("source"),     property<get_valid_from>("valid_from"),
    property<get_valid_until>("valid_until"), property<get_roles>("roles"),
    property<get_modes>("modes"),       property<get_impacts>("impacts"),
    property<get_subjects>("subjects"), property<get_trackers>("trackers"),
    property<get_hints>("hints"),       end_of_properties(),
};

}  // namespace

PyTypeObject* plan_type() {
  // The function-local static builds the type on the first call only, and later calls return the
  // same object.
  static PyTypeObject* type = make_value_type<Plan>(
      "drev_core.models", "Plan",
      {doc_slot("Plan(source, valid_from, valid_until=None, roles=..., modes=..., impacts=..., "
                "subjects=..., trackers=None, actions=..., objectives=...)\n--\n\n"),
       new_slot<plan_new>(), str_slot<plan_repr>(), repr_slot<plan_repr>(),
       methods_slot(methods), properties_slot(properties)});
  return type;
}

Ref wrap_plan(Plan plan) { return wrap(plan_type(), std::move(plan)); }

// Performs no type check; callers must pass a Plan object.
const Plan& plan_of(PyObject* object) { return value_of<Plan>(object); }

}  // namespace drev::py
